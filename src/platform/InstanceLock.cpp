#include "platform/InstanceLock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString InstanceLock::defaultPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/kestova.lock");
}

InstanceLock::InstanceLock(const QString& path) {
    if (path.isEmpty())
        return;
    // Not following a link: the file is ours to create in a folder only we may write to.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) { // never waits, so no signal can interrupt it
        state_ = State::Held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldByOther : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}
