#include "volumes/CardFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

CardFile::Contents CardFile::read(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    // Look before opening: opening a device node can have effects of its own.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return unreadable(QStringLiteral("The card file could not be opened: %1.").arg(systemError(errno)));
    if (!S_ISREG(st.st_mode))
        return unreadable(notRegularReason(st.st_mode));

    // Non-blocking, so a file swapped for a FIFO after the look above cannot make us wait.
    FileDescriptor file{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return unreadable(QStringLiteral("The card file could not be opened: %1.").arg(systemError(errno)));
    if (::fstat(file.fd, &st) != 0)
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
        const ssize_t n = ::read(file.fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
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
