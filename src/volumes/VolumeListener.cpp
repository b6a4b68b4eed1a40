#include "volumes/VolumeListener.h"

#include "model/ConnectedVolumes.h"
#include "model/KnownCamerasRepository.h"

// Placeholder until the volume watcher lands.
VolumeListener::VolumeListener(std::shared_ptr<KnownCamerasRepository> repository,
                               std::shared_ptr<ConnectedVolumes> volumes)
    : knownCamerasRepository(std::move(repository)), connectedVolumes(std::move(volumes)) {}

void VolumeListener::didMount(const Notification&) {}
void VolumeListener::didUnmount(const Notification&) {}
void VolumeListener::didRename(const Notification&) {}
void VolumeListener::scanVolumes(const QList<QUrl>&, bool) {}
QList<QUrl> VolumeListener::listMountedVolumes() { return {}; }
QString VolumeListener::uniqueVolumeName(const QUrl&, const QString& proposal) { return proposal; }
std::optional<QUrl> VolumeListener::renameVolume(const QString&, const QUrl&) { return std::nullopt; }
