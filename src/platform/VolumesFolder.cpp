#include "platform/VolumesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <pwd.h>
#include <unistd.h>

namespace {
VolumesFolder::Convention& currentConvention() {
    static VolumesFolder::Convention c = VolumesFolder::Convention::Linux;
    return c;
}
QString& userOverride() {
    static QString user;
    return user;
}
QString userName() {
    if (!userOverride().isEmpty())
        return userOverride();
    const QString env = qEnvironmentVariable("USER");
    if (!env.isEmpty())
        return env;
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}
const QString kMacVolumes = QStringLiteral("Volumes/");
} // namespace

void VolumesFolder::setConvention(Convention convention) {
    currentConvention() = convention;
}
VolumesFolder::Convention VolumesFolder::convention() {
    return currentConvention();
}
void VolumesFolder::setUserName(const QString& user) {
    userOverride() = user;
}

QStringList VolumesFolder::linuxFolders() {
    const QString user = userName();
    QStringList folders;
    if (!user.isEmpty() && !user.contains(QLatin1Char('/'))) {
        folders << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    }
    folders << QStringLiteral("/media");
    return folders;
}

std::optional<QString> VolumesFolder::volumeName(const QString& path) {
    if (currentConvention() == Convention::MacOS) {
        // A plain, case-sensitive search; the name runs from the first "Volumes/" to the end.
        const qsizetype at = path.indexOf(kMacVolumes);
        if (at < 0)
            return std::nullopt;
        return path.mid(at + kMacVolumes.size());
    }
    for (const QString& folder : linuxFolders()) {
        const QString prefix = folder + QLatin1Char('/');
        if (path.startsWith(prefix) && path.size() > prefix.size())
            return path.mid(prefix.size());
    }
    return std::nullopt;
}

bool VolumesFolder::isInVolumesFolder(const QString& mountPath) {
    if (currentConvention() == Convention::MacOS) {
        // The second path component (the root "/" being the first) is exactly "Volumes".
        const QStringList parts = mountPath.split(QLatin1Char('/'));
        return mountPath.startsWith(QLatin1Char('/')) && parts.size() >= 2 && parts[1] == QLatin1String("Volumes");
    }
    const std::optional<QString> name = volumeName(mountPath);
    // Only a volume directly inside one of the folders, not the user's folder below /media itself.
    if (!name || name->contains(QLatin1Char('/')))
        return false;
    const QString full = QDir::cleanPath(mountPath);
    for (const QString& folder : linuxFolders())
        if (full == folder)
            return false;
    const QString user = userName();
    if (mountPath == QStringLiteral("/media/") + user)
        return false;
    return true;
}
