#include "platform/MountTable.h"

#include "platform/VolumesFolder.h"

#include <QDir>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <linux/stat.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace {
struct TableDeleter {
    void operator()(libmnt_table* t) const { mnt_unref_table(t); }
};
struct IterDeleter {
    void operator()(libmnt_iter* i) const { mnt_free_iter(i); }
};

QString text(const char* s) {
    return s ? QString::fromLocal8Bit(s) : QString();
}

QString cleanTarget(const QString& target) {
    if (target.size() > 1 && target.endsWith(QLatin1Char('/')))
        return target.chopped(1);
    return target;
}

// The unique ID of the mount at target, asked without waking the file system (no automount, cached attributes: a
// FUSE daemon that hangs must not hang us). Only trusted when the same call path also reports the table's ID, so
// a mount stacked on top is not mistaken for this one.
quint64 uniqueMountId(const QString& target, int id) {
    const QByteArray path = target.toLocal8Bit();
    const int flags = AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW;
    struct statx plain {};
    if (syscall(SYS_statx, AT_FDCWD, path.constData(), flags, STATX_MNT_ID, &plain) != 0 ||
        !(plain.stx_mask & STATX_MNT_ID) || plain.stx_mnt_id != static_cast<__u64>(id))
        return 0;
    struct statx unique {};
    if (syscall(SYS_statx, AT_FDCWD, path.constData(), flags, STATX_MNT_ID_UNIQUE, &unique) != 0 ||
        !(unique.stx_mask & STATX_MNT_ID_UNIQUE))
        return 0;
    return unique.stx_mnt_id;
}

bool under(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

bool MountEntry::sameMount(const MountEntry& other) const {
    if (id != other.id)
        return false;
    if (uniqueId != 0 && other.uniqueId != 0)
        return uniqueId == other.uniqueId;
    return source == other.source && fsType == other.fsType && root == other.root && devno == other.devno;
}

std::optional<QList<MountEntry>> MountTable::read(const QString& fileName) {
    std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
    std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !iter)
        return std::nullopt;
    const int rc = fileName.isEmpty() ? mnt_table_parse_mtab(table.get(), nullptr)
                                      : mnt_table_parse_file(table.get(), fileName.toLocal8Bit().constData());
    if (rc != 0)
        return std::nullopt;
    const bool live = fileName.isEmpty();
    QList<MountEntry> entries;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry e;
        e.id = mnt_fs_get_id(fs);
        e.target = cleanTarget(text(mnt_fs_get_target(fs)));
        e.source = text(mnt_fs_get_source(fs));
        e.fsType = text(mnt_fs_get_fstype(fs));
        e.root = text(mnt_fs_get_root(fs));
        e.devno = mnt_fs_get_devno(fs);
        e.pseudo = mnt_fs_is_pseudofs(fs) == 1;
        if (!e.target.startsWith(QLatin1Char('/')))
            continue;
        if (live)
            e.uniqueId = uniqueMountId(e.target, e.id);
        entries.append(e);
    }
    return entries;
}

bool MountTable::isHidden(const MountEntry& entry) {
    const QString& path = entry.target;
    if (path == QLatin1String("/"))
        return false;
    bool inVolumesFolder = false;
    for (const QString& folder : VolumesFolder::linuxFolders())
        if (path.startsWith(folder + QLatin1Char('/')))
            inVolumesFolder = true;
    if (entry.pseudo && !inVolumesFolder)
        return true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part.startsWith(QLatin1Char('.')))
            return true;
    if (under(path, QStringLiteral("/run/media")))
        return false;
    static const QStringList systemTrees = {QStringLiteral("/boot"), QStringLiteral("/dev"), QStringLiteral("/efi"),
                                            QStringLiteral("/proc"), QStringLiteral("/run"), QStringLiteral("/snap"),
                                            QStringLiteral("/sys"),  QStringLiteral("/usr"), QStringLiteral("/var")};
    for (const QString& tree : systemTrees)
        if (under(path, tree))
            return true;
    return false;
}
