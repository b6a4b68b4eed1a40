/*
 * Tells why a name cannot be given to a volume, or gives nullopt when it can. problem first
 * applies the rule shared by all types, then the label rules for vfat or exfat; any other type
 * passes without further tests. The first rule broken supplies the message.
 */
#include "platform/VolumeName.h"

namespace {
const QString kFat = QStringLiteral("vfat");
const QString kExfat = QStringLiteral("exfat");
const QString kFatForbidden = QStringLiteral("*?.,;:/\\|+=<>[]\"");
constexpr int kFatMaxLength = 11; // fatlabel and exfatlabel alike

bool isOnePathComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QString> fatProblem(const QString& name) {
    if (name.size() > kFatMaxLength)
        return QStringLiteral("A FAT volume name can have at most %1 characters.").arg(kFatMaxLength);
    // Characters are tested in order, so "A.é" is reported for its dot, not for the "é".
    for (const QChar c : name) {
        if (kFatForbidden.contains(c) || c.unicode() < 0x20)
            return QStringLiteral("A FAT volume name cannot contain \"%1\".").arg(c);
        if (c.unicode() > 0x7e) // fatlabel writes only ASCII
            return QStringLiteral("A FAT volume name can hold only ASCII characters, not \"%1\".").arg(name);
    }
    return std::nullopt;
}

std::optional<QString> exfatProblem(const QString& name) {
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of the 11.
    if (name.size() > kFatMaxLength)
        return QStringLiteral("An exFAT volume name can have at most %1 characters.").arg(kFatMaxLength);
    return std::nullopt;
}
} // namespace

namespace VolumeName {

std::optional<QString> problem(const QString& name, const QString& fileSystemType) {
    if (!isOnePathComponent(name))
        return QStringLiteral("The name \"%1\" is not a valid volume name: it must be a single path component.")
            .arg(name);
    if (fileSystemType == kFat)
        return fatProblem(name);
    if (fileSystemType == kExfat)
        return exfatProblem(name);
    return std::nullopt;
}

} // namespace VolumeName
