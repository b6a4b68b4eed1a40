/*
 * Turns volume changes into notifications on the object's own centre, with the details packed
 * under the keys declared in the class.
 */
#include "platform/Workspace.h"

void Workspace::postMounted(const QUrl& volume) {
    center_.post(didMountNotification, QVariantMap{{volumeURLKey, volume}});
}

// Carries a plain path string, unlike the other two, which carry URLs.
void Workspace::postUnmounted(const QString& path) {
    center_.post(didUnmountNotification, QVariantMap{{devicePathKey, path}});
}

void Workspace::postRenamed(const QUrl& oldVolume, const QUrl& newVolume) {
    center_.post(didRenameVolumeNotification, QVariantMap{{volumeOldURLKey, oldVolume}, {volumeURLKey, newVolume}});
}
