/*
 * Stores typed values in QSettings and saves copies of raw bytes as separate files beside the
 * settings file. Writing records a kind next to each value, and reading uses that kind to rebuild
 * the type. Both go through the same key encoding, which also begins the names of the saved
 * copies.
 */
#include "platform/SettingsUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kData = QStringLiteral("data");
const QString kText = QStringLiteral("text");
const QString kBool = QStringLiteral("bool");

// Group names must not let a key reach into another key's group.
QString groupFor(const QString& key) {
    // "a/b" becomes "a%2Fb", since QSettings would take the slash as a nested group.
    return QString::fromLatin1(key.toUtf8().toPercentEncoding());
}
} // namespace

SettingsUserDefaults::SettingsUserDefaults()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kestova"), QStringLiteral("Kestova")) {}

SettingsUserDefaults::SettingsUserDefaults(const QString& fileName) : settings_(fileName, QSettings::IniFormat) {}

QVariant SettingsUserDefaults::objectForKey(const QString& key) const {
    settings_.beginGroup(groupFor(key));
    const QString kind = settings_.value(QStringLiteral("kind")).toString();
    const QVariant raw = settings_.value(QStringLiteral("value"));
    settings_.endGroup();
    // A key that was never stored and one whose kind is unknown both give an invalid QVariant.
    if (!raw.isValid())
        return {};
    if (kind == kData)
        return raw.toByteArray();
    if (kind == kText)
        return raw.toString();
    if (kind == kBool)
        return QVariant(raw.toString() == QLatin1String("true"));
    return {};
}

void SettingsUserDefaults::setObject(const QVariant& value, const QString& key) {
    settings_.beginGroup(groupFor(key));
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        settings_.setValue(QStringLiteral("kind"), kData);
        settings_.setValue(QStringLiteral("value"), value.toByteArray());
        break;
    case QMetaType::Bool:
        settings_.setValue(QStringLiteral("kind"), kBool);
        settings_.setValue(QStringLiteral("value"), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::QString:
        settings_.setValue(QStringLiteral("kind"), kText);
        settings_.setValue(QStringLiteral("value"), value.toString());
        break;
    default:
        // An empty name removes everything in the current group, so kind and value go together.
        // Types other than the three above end here too.
        settings_.remove(QString()); // an invalid value removes the key
        break;
    }
    settings_.endGroup();
}

std::optional<QString> SettingsUserDefaults::keepAside(const QString& key, const QByteArray& bytes) {
    const QDir folder = QFileInfo(settings_.fileName()).absoluteDir();
    if (!folder.mkpath(QStringLiteral(".")))
        return std::nullopt;
    // The key is percent-encoded like its group, so it names a file in this folder and nothing else.
    const QString prefix = groupFor(key) + QStringLiteral(".unreadable-");
    // Encoding leaves no wildcard characters in the key, so the only one in the pattern is the
    // final star.
    const QStringList kept = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    for (const QString& name : kept) {
        QFile file(folder.filePath(name));
        // Identical bytes already kept are reused, so repeated calls with the same content don't
        // pile up files. Comparing sizes first avoids reading files that can't match.
        if (file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes)
            return file.fileName();
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int n = 1; n < 100; ++n) {
        // Copies made within one second get the plain stamp, then "-2" up to "-99"; after that the
        // call gives up.
        const QString name = prefix + stamp + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        QFile file(folder.filePath(name));
        // NewOnly: an earlier copy is never replaced, whatever the clock says.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // An existing file means the name is taken, so the next number is tried. Other
            // failures would meet each name alike.
            if (file.exists())
                continue;
            return std::nullopt;
        }
        // A partial copy is removed, so a returned path stands for bytes that were fully written
        // and flushed.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            file.remove();
            return std::nullopt;
        }
        file.close();
        return file.fileName();
    }
    return std::nullopt;
}
