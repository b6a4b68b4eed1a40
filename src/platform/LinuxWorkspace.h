#pragma once

#include "platform/MountTable.h"
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <memory>

class MountMonitor;
class UdisksVolumeRenamer;

// The desktop's volumes on Linux: the kernel's mount table, watched through libmount from the Qt event loop, and
// renaming through udisks2. Mounts, unmounts and moves of visible volumes (see MountTable::isHidden) are posted on
// the workspace's centre on the thread that created it.
class LinuxWorkspace : public Workspace {
public:
    LinuxWorkspace();                                          // udisks2 on the system bus
    explicit LinuxWorkspace(const QDBusConnection& udisksBus); // another bus (tests)
    ~LinuxWorkspace() override;

    std::optional<QList<QUrl>> mountedVolumeURLs(bool skipHiddenVolumes) override;
    RenameResult setVolumeName(const QUrl& volume, const QString& name) override;

    // Whether the kernel's changes reach us (false when libmount's monitor could not start).
    bool isWatching() const;
    // Re-reads the table and posts what changed since the last reading. The monitor calls it after every wake.
    void refresh();

private:
    void postChanges(const QList<MountEntry>& before, const QList<MountEntry>& after);
    void absorbOwnChanges(const QStringList& paths);

    std::unique_ptr<MountMonitor> monitor_;
    std::unique_ptr<UdisksVolumeRenamer> renamer_;
    QList<MountEntry> last_;
};
