/*
 * Works out where one user's removable volumes are mounted and tests paths against those folders.
 * The list is rebuilt from the stored user name on each call; a name is what remains of a path
 * after the first matching folder. The shared instance is created on first use unless one was
 * installed earlier.
 */
#include "platform/VolumesFolder.h"

#include "platform/SharedInstance.h"
#include "platform/VolumeName.h"

#include <QtGlobal>
#include <pwd.h>
#include <unistd.h>

VolumesFolder::VolumesFolder(QString user) : user_(std::move(user)) {}

VolumesFolder& VolumesFolder::shared() {
    if (!SharedInstance<VolumesFolder>::isSet())
        SharedInstance<VolumesFolder>::set(std::make_shared<VolumesFolder>(currentUser()));
    return SharedInstance<VolumesFolder>::get();
}

void VolumesFolder::setShared(std::shared_ptr<VolumesFolder> folder) {
    SharedInstance<VolumesFolder>::set(std::move(folder));
}

QString VolumesFolder::currentUser() {
    const QString env = qEnvironmentVariable("USER");
    if (!env.isEmpty())
        return env;
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

QStringList VolumesFolder::folders() const {
    QStringList folders;
    // An empty name, or one with a slash, would not give a single folder below the parents, so
    // such a user gets /media alone.
    if (!user_.isEmpty() && !user_.contains(QLatin1Char('/')))
        folders << QStringLiteral("/media/") + user_ << QStringLiteral("/run/media/") + user_;
    folders << QStringLiteral("/media");
    return folders;
}

std::optional<QString> VolumesFolder::volumeName(const QString& path) const {
    for (const QString& folder : folders()) {
        const QString prefix = folder + QLatin1Char('/');
        // The order of folders() decides the result: for user ann, /media/ann/CARD gives CARD,
        // while trying /media first would give ann/CARD.
        if (path.startsWith(prefix) && path.size() > prefix.size())
            return path.mid(prefix.size());
    }
    return std::nullopt;
}

bool VolumesFolder::isInVolumesFolder(const QString& mountPath) const {
    // Only a volume directly inside one of the folders (its name one folder), not the user's folder below /media.
    const std::optional<QString> name = volumeName(mountPath);
    return name && !VolumeName::problem(*name) && !folders().contains(mountPath);
}
