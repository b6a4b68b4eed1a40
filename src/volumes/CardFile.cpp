#include "volumes/CardFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

CardFile::Contents unreadable(const QString& why) {
    return {CardFile::Outcome::Unreadable, why};
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notRegularReason(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("The card file is a FIFO, not a regular file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("The card file is a device node, not a regular file.");
    if (S_ISDIR(mode))
        return QStringLiteral("The card file is a folder, not a regular file.");
    return QStringLiteral("The card file is not a regular file.");
}

QString tooLargeReason() {
    return QStringLiteral("The card file is larger than %1 bytes.").arg(CardFile::maxSize);
}

QString openFailureReason(int error) {
    if (error == EXDEV)
        return QStringLiteral("The card file's path follows a symbolic link out of the card.");
    if (error == ELOOP)
        return QStringLiteral("The card file's path goes through too many symbolic links.");
    return QStringLiteral("The card file could not be opened: %1.").arg(systemError(error));
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// Resolves relative under root by hand: every component is opened without following it, a relative symbolic
// link is spliced into the rest of the path, and ".." pops a folder this walk opened itself, so nothing, not even a
// folder renamed meanwhile, takes the walk above root. Gives a descriptor or -errno.
int walkBeneath(int root, const QByteArray& relative, int flags) {
    std::vector<FileDescriptor> folders; // below root, innermost last
    QList<QByteArray> pending = relative.split('/');
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray name = pending.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (folders.empty())
                return -EXDEV;
            folders.pop_back();
            continue;
        }
        const int folder = folders.empty() ? root : folders.back().get();
        FileDescriptor at(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (at.get() < 0)
            return -errno;
        struct stat st {};
        if (::fstat(at.get(), &st) != 0)
            return -errno;
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return -ELOOP;
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(at.get(), "", target, sizeof target);
            if (n < 0)
                return -errno;
            if (n == 0)
                return -ENOENT;
            if (static_cast<size_t>(n) == sizeof target)
                return -ENAMETOOLONG;
            // An absolute link names a place on this computer, not on the card.
            if (target[0] == '/')
                return -EXDEV;
            pending = QByteArray(target, n).split('/') + pending;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(std::move(at));
            continue;
        }
        if (!pending.isEmpty())
            return -ENOTDIR;
        if (flags & O_PATH)
            return at.release();
        // Swapped for a link since it was looked at: O_NOFOLLOW refuses it.
        const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW);
        return fd >= 0 ? fd : -errno;
    }
    const int fd = ::openat(folders.empty() ? root : folders.back().get(), ".", flags);
    return fd >= 0 ? fd : -errno;
}

// Opens relative under root, never resolving a component outside it. Gives a descriptor or -errno; EXDEV means the
// path leads out of root.
int openBeneath(int root, const QByteArray& relative, int flags, CardFile::Resolution resolution) {
#ifdef SYS_openat2
    if (resolution == CardFile::Resolution::Kernel) {
        open_how how{};
        how.flags = static_cast<quint64>(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, root, relative.constData(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // EAGAIN: with ".." on the path, the kernel gives up when anything was renamed or mounted anywhere on the
        // system meanwhile. The walk needs no such check.
        if (errno != ENOSYS && errno != EAGAIN)
            return -errno;
    }
#endif
    return walkBeneath(root, relative, flags);
}

} // namespace

CardFile::Contents CardFile::read(const QString& volumePath, Resolution resolution) {
    const FileDescriptor root(::open(QFile::encodeName(volumePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return {Outcome::Absent, {}};
    const QByteArray relative = QFile::encodeName(relativePath);

    // Look before opening: opening a device node can have effects of its own.
    const int looked = openBeneath(root.get(), relative, O_PATH | O_CLOEXEC, resolution);
    // A folder we may not enter hides the file as surely as a missing one: passed over like it.
    if (looked == -ENOENT || looked == -ENOTDIR || looked == -EACCES)
        return {Outcome::Absent, {}};
    if (looked < 0)
        return unreadable(openFailureReason(-looked));
    const FileDescriptor look(looked);
    struct stat st {};
    if (::fstat(look.get(), &st) != 0)
        return unreadable(QStringLiteral("The card file could not be read: %1.").arg(systemError(errno)));
    if (!S_ISREG(st.st_mode))
        return unreadable(notRegularReason(st.st_mode));

    // Non-blocking, so a file swapped for a FIFO after the look above cannot make us wait.
    const int opened = openBeneath(root.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, resolution);
    if (opened < 0)
        return unreadable(openFailureReason(-opened));
    const FileDescriptor file(opened);
    if (::fstat(file.get(), &st) != 0)
        return unreadable(QStringLiteral("The card file could not be read: %1.").arg(systemError(errno)));
    if (!S_ISREG(st.st_mode))
        return unreadable(notRegularReason(st.st_mode));
    if (st.st_size > maxSize)
        return unreadable(tooLargeReason());

    // The size can change under us: never read more than the bound plus one byte.
    QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxSize)
                return unreadable(tooLargeReason());
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxSize + 1));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return unreadable(QStringLiteral("The card file could not be read: %1.").arg(systemError(errno)));
        }
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    return parse(bytes);
}

CardFile::Contents CardFile::parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return unreadable(QStringLiteral("The card file is not valid JSON: %1 at offset %2.")
                              .arg(error.errorString())
                              .arg(error.offset));
    if (!document.isObject())
        return {Outcome::WrongShape, {}};
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (!it.value().isString())
            return {Outcome::WrongShape, {}};
    // The member name is plain ASCII, and no other text is canonically equivalent to it: an exact lookup is the
    // text comparison here.
    if (object.contains(serialKey))
        return {Outcome::Serial, object.value(serialKey).toString()};
    return {Outcome::WrongShape, {}};
}
