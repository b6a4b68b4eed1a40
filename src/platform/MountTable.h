#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

// One line of the kernel's mount table.
struct MountEntry {
    int id = -1;          // kept by mount --move; may be handed to a new mount after an unmount
    quint64 uniqueId = 0; // never reused; 0 when the kernel cannot tell (older than 6.8, or unreachable)
    QString target;       // unescaped, absolute, no trailing "/"
    QString source;
    QString fsType;
    QString root;
    dev_t devno = 0;
    bool pseudo = false; // a virtual file system (libmount's list: proc, sysfs, cgroup, tmpfs, autofs, ...)

    // Whether two readings describe one mount, wherever it is mounted now.
    bool sameMount(const MountEntry& other) const;
};

// Reads the mount table of our own mount namespace.
class MountTable {
public:
    // nullopt when the table cannot be read. fileName: a mountinfo file to parse instead (tests).
    static std::optional<QList<MountEntry>> read(const QString& fileName = QString());

    // What a file manager would not show:
    //  - a virtual file system, unless it is mounted inside a volumes folder (a tmpfs at /media/CARD is a volume);
    //  - a mount point with a component that starts with "." (a dot-folder, or a hidden name);
    //  - a mount point inside the system trees /boot, /dev, /efi, /proc, /run (but /run/media), /snap, /sys, /usr
    //    and /var.
    // The root file system itself stays visible.
    static bool isHidden(const MountEntry& entry);
};
