#pragma once

#include <QDir>
#include <QString>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Mounts for tests, made in a mount namespace of the test's own so that nothing reaches the host.
namespace PrivateMounts {
// Call first in main(), before any thread exists. False when not root or namespaces are not allowed.
inline bool enter() {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0)
        return false;
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
inline bool mountTmpfs(const QString& path) {
    QDir().mkpath(path);
    return mount("card", path.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") == 0;
}
inline bool unmount(const QString& path) {
    return umount2(path.toLocal8Bit().constData(), MNT_DETACH) == 0;
}
inline bool move(const QString& from, const QString& to) {
    QDir().mkpath(to);
    return mount(from.toLocal8Bit().constData(), to.toLocal8Bit().constData(), nullptr, MS_MOVE, nullptr) == 0;
}
} // namespace PrivateMounts
