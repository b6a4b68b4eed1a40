#pragma once

#include "platform/MountTable.h"
#include "platform/UdisksVolumeRenamer.h"
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <list>
#include <memory>

class MountMonitor;

// The desktop's volumes on Linux: the kernel's mount table, watched through libmount from the Qt event loop, and
// renaming through udisks2. Mounts, unmounts and moves of visible volumes (see MountTable::isHidden) are posted on
// the workspace's centre on the thread that created it.
//
// Each wake reads the table once; the volume lists are served from that reading until the next wake. The first
// reading, taken at creation, is both the baseline of the first wake and the list the launch scans. A relabel's
// own unmount and mount are known by the card's mount and device, never by path, and reach the watchers as the one
// rename; every other change is posted as it happens.
class LinuxWorkspace : public Workspace {
public:
    struct Options {
        MountTable::UniqueIds uniqueIds = MountTable::UniqueIds::FromKernel;
        UdisksVolumeRenamer::Timeouts timeouts;
    };

    LinuxWorkspace();                                          // udisks2 on the system bus
    explicit LinuxWorkspace(const QDBusConnection& udisksBus); // another bus (tests)
    LinuxWorkspace(const QDBusConnection& udisksBus, const Options& options);
    ~LinuxWorkspace() override;

    std::optional<QList<QUrl>> mountedVolumeURLs(bool skipHiddenVolumes) override;
    RenameResult setVolumeName(const QUrl& volume, const QString& name) override;

    // Whether the kernel's changes reach us (false when libmount's monitor could not start).
    bool isWatching() const;
    // Whether mounts are told apart by the kernel's unique mount IDs (Linux 6.8 and later).
    bool hasUniqueMountIds() const { return table_.hasUniqueIds(); }
    // Re-reads the table and posts what changed since the last reading. Every wake of the monitor leads here.
    void refresh();

private:
    struct Relabel;

    void postChanges(const QList<MountEntry>& before, const QList<MountEntry>& after);
    void takeOwnChanges(const MountEntry& own, bool unmounted, const std::optional<QString>& mountPath, Relabel* held);
    void settle(const std::shared_ptr<Relabel>& relabel, const UdisksVolumeRenamer::Outcome& final);
    void later(std::function<void()> post);
    void readingChanged();

    std::unique_ptr<MountMonitor> monitor_;
    MountTable table_;
    QList<MountEntry> last_; // the current reading
    std::optional<QList<QUrl>> visibleURLs_, allURLs_;
    std::list<std::shared_ptr<Relabel>> settling_;
    std::unique_ptr<UdisksVolumeRenamer> renamer_; // last: its late answers call back into the members above
};
