#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <vector>

// One line of the kernel's mount table.
struct MountEntry {
    int id = -1;          // kept by mount --move; may be handed to a new mount after an unmount
    quint64 uniqueId = 0; // never reused; 0 when the kernel cannot tell (older than 6.8)
    QString target;       // unescaped, absolute, no trailing "/"
    QString source;
    QString fsType;
    QString root;
    dev_t devno = 0;
    bool pseudo = false; // a virtual file system (libmount's list: proc, sysfs, cgroup, tmpfs, autofs, ...)
    bool hidden = false; // MountTable::isHidden, decided once when the line is read

    // Whether two readings describe one mount, wherever it is mounted now.
    bool sameMount(const MountEntry& other) const;
    // Whether two readings are the very same line: one mount, at one place.
    bool sameReading(const MountEntry& other) const { return sameMount(other) && target == other.target; }
    // Whether two mounts, the same or not, are of one device (a card unmounted and mounted again, say).
    bool sameDevice(const MountEntry& other) const { return devno == other.devno; }
};

// Reads the mount table of our own mount namespace. It touches no mounted file system: no path of a mount point
// is looked up, so a hung FUSE daemon or a dead network share cannot hold a reading up. Unique mount IDs come
// from listmount/statmount (Linux 6.8 and later), learnt once per mount.
class MountTable {
public:
    enum class UniqueIds {
        FromKernel, // when the kernel has them
        None,       // as on a kernel without them (tests of the older kernels' path)
    };
    explicit MountTable(UniqueIds uniqueIds = UniqueIds::FromKernel);

    // nullopt when the table cannot be read.
    std::optional<QList<MountEntry>> read();
    // Whether the readings carry unique mount IDs.
    bool hasUniqueIds() const { return uniqueIds_; }

    // Parses mountinfo text (tests, and the live reading).
    static QList<MountEntry> parse(const QByteArray& mountinfo);

    // What a file manager would not show:
    //  - a virtual file system, unless it is mounted inside a volumes folder (a tmpfs at /media/CARD is a volume);
    //  - a mount point with a component that starts with "." (a dot-folder, or a hidden name);
    //  - a mount point inside the system trees /boot, /dev, /efi, /proc, /run (but /run/media), /snap, /sys, /usr
    //    and /var.
    // The root file system itself stays visible.
    static bool isHidden(const MountEntry& entry);
    static bool isHidden(const MountEntry& entry, const QStringList& volumesFolders);

private:
    void addUniqueIds(QList<MountEntry>& entries);
    bool listMounts(std::vector<quint64>& ids);

    bool uniqueIds_;
    QByteArray buffer_;                      // the raw table, kept for its capacity
    std::vector<quint64> before_, after_;    // the unique IDs listed before and after the text, ascending
    QList<std::pair<quint64, int>> oldIdOf_; // unique ID -> mountinfo ID of the last reading, by unique ID
};
