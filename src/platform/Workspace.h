#pragma once

#include "model/NotificationCenter.h"
#include "platform/SharedInstance.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The desktop's volumes: mount, unmount and rename notifications on the workspace's own centre, the list of mounted
// volumes, and naming a volume. Addresses are file URLs of mount points; their paths are absolute, without a
// trailing "/".
class Workspace {
public:
    virtual ~Workspace() = default;

    static inline const QString didMountNotification = QStringLiteral("NSWorkspaceDidMountNotification");
    static inline const QString didUnmountNotification = QStringLiteral("NSWorkspaceDidUnmountNotification");
    static inline const QString didRenameVolumeNotification = QStringLiteral("NSWorkspaceDidRenameVolumeNotification");
    static inline const QString volumeURLKey = QStringLiteral("NSWorkspaceVolumeURLKey");       // QUrl
    static inline const QString volumeOldURLKey = QStringLiteral("NSWorkspaceVolumeOldURLKey"); // QUrl
    static inline const QString devicePathKey = QStringLiteral("NSDevicePath");                 // QString

    static Workspace& shared() { return SharedInstance<Workspace>::get(); }
    static void setShared(std::shared_ptr<Workspace> w) { SharedInstance<Workspace>::set(std::move(w)); }

    NotificationCenter& notificationCenter() { return center_; }

    // nullopt when the volumes cannot be listed. Hidden volumes are what a file manager would not show.
    virtual std::optional<QList<QUrl>> mountedVolumeURLs(bool skipHiddenVolumes) = 0;

    struct RenameResult {
        bool ok = false;
        QUrl newURL;   // on success: where the volume is mounted now
        QString error; // on failure: the full description
    };
    // Gives the volume the name in one request. Reaches the watchers as one rename, never as unmount + mount.
    virtual RenameResult setVolumeName(const QUrl& volume, const QString& name) = 0;

protected:
    void postMounted(const QUrl& volume);
    void postUnmounted(const QString& path);
    void postRenamed(const QUrl& oldVolume, const QUrl& newVolume);

private:
    NotificationCenter center_;
};
