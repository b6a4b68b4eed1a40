/*
 * Gives the in-memory platform services their longer behaviour and installs them as the shared
 * instances. Code under test then reaches them through the usual accessors, while the test drives
 * and inspects the same objects through MemoryPlatform's members.
 */
#include "MemoryPlatform.h"

#include "platform/SystemVersion.h"

#include <QDir>
#include <QFileInfo>

int MemoryUserNotificationCenter::respond(const NotificationRequest& request, const QString& actionIdentifier,
                                          std::optional<QString> userText) {
    // The callback holds a reference to this local, so the delegate must complete before
    // returning. Without a delegate the result is 0.
    int completions = 0;
    if (delegate_)
        delegate_->didReceiveNotificationResponse(NotificationResponse{actionIdentifier, request, std::move(userText)},
                                                  [&completions] { ++completions; });
    return completions;
}

Workspace::RenameResult MemoryWorkspace::setVolumeName(const QUrl& volume, const QString& name) {
    // Recorded before the failure check, so refused attempts count too.
    renames.append({volume, name});
    if (failRenames)
        return RenameResult{false, {}, failure};
    const QString oldPath = volume.toLocalFile();
    const QString parent = QFileInfo(oldPath).path();
    // By default only the last component changes: "/media/A" renamed to "B" becomes "/media/B".
    // Unlike rename(), nothing is posted.
    const QString newPath = mountPointFor ? mountPointFor(parent, name) : parent + QLatin1Char('/') + name;
    for (Volume& v : volumes)
        if (v.path == oldPath)
            v.path = newPath;
    return RenameResult{true, QUrl::fromLocalFile(newPath), {}};
}

std::optional<QString> MemoryVolumesFolder::volumeName(const QString& path) const {
    static const QString volumes = QStringLiteral("Volumes/");
    const qsizetype at = path.indexOf(volumes);
    if (at < 0)
        return std::nullopt;
    // "/tmp/Volumes/A/B" gives "A/B", and "/Volumes/" gives an empty name, not nullopt.
    return path.mid(at + volumes.size());
}

bool MemoryVolumesFolder::isInVolumesFolder(const QString& mountPath) const {
    // The leading slash makes parts[0] empty, so "/Volumes/A" matches at parts[1] but
    // "/tmp/Volumes/A" doesn't.
    const QStringList parts = mountPath.split(QLatin1Char('/'));
    return mountPath.startsWith(QLatin1Char('/')) && parts.size() >= 2 && parts[1] == QLatin1String("Volumes");
}

MemoryPlatform::MemoryPlatform()
    : defaults(std::make_shared<MemoryUserDefaults>()), analytics(std::make_shared<MemoryAnalytics>()),
      userNotifications(std::make_shared<MemoryUserNotificationCenter>()),
      legacyNotifications(std::make_shared<MemoryLegacyUserNotificationCenter>()),
      alerts(std::make_shared<MemoryAlertPresenter>()), workspace(std::make_shared<MemoryWorkspace>()),
      volumesFolder(std::make_shared<MemoryVolumesFolder>()) {
    UserDefaults::setStandard(defaults);
    Analytics::setShared(analytics);
    UserNotificationCenter::setCurrent(userNotifications);
    LegacyUserNotificationCenter::setDefaultCenter(legacyNotifications);
    AlertPresenter::setShared(alerts);
    Workspace::setShared(workspace);
    SystemVersion::setSupportsUserNotifications(true);
    VolumesFolder::setShared(volumesFolder);
}
