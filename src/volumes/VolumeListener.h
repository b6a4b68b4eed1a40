#pragma once

#include "model/NotificationCenter.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class ConnectedVolumes;
class KnownCamerasRepository;

// Follows the workspace's mounts, unmounts and renames, recognises camera cards by "MISC/Version.txt", renames
// their volumes when automatic renaming is on, and hands them to the card list.
class VolumeListener {
public:
    struct Texts {
        static inline const QString parseFailure = QStringLiteral("Failed to parse JSON: ");
        static inline const QString renameFailure =
            QStringLiteral("Error setting name resource value for volume. Error: ");
        static inline const QString renamedEvent = QStringLiteral("Volume automatically renamed");
        static inline const QString namePrefix = QStringLiteral("GoPro_");
    };

    VolumeListener(std::shared_ptr<KnownCamerasRepository> knownCamerasRepository,
                   std::shared_ptr<ConnectedVolumes> connectedVolumes);
    VolumeListener(const VolumeListener&) = delete;
    VolumeListener& operator=(const VolumeListener&) = delete;

    const std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    const std::shared_ptr<ConnectedVolumes> connectedVolumes;

    void didMount(const Notification& notification);
    void didUnmount(const Notification& notification);
    void didRename(const Notification& notification);
    void scanVolumes(const QList<QUrl>& volumes, bool showNotification);

    static QList<QUrl> listMountedVolumes();
    static QString uniqueVolumeName(const QUrl& volume, const QString& proposal);
    // Success gives where the volume is mounted now; failure prints the line and gives nullopt.
    static std::optional<QUrl> renameVolume(const QString& name, const QUrl& volume);

private:
    Subscriptions subscriptions_; // last: gone first, so no handler runs on a half-destroyed watcher
};
