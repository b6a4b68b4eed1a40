#include "platform/LinuxWorkspace.h"

#include "platform/MountMonitor.h"
#include "platform/UdisksVolumeRenamer.h"

#include <QMultiHash>
#include <QSet>
#include <utility>

namespace {
QString cleanPath(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Index of the reading in list that is the same mount as entry, or -1.
qsizetype findSame(const QMultiHash<int, qsizetype>& byId, const QList<MountEntry>& list, const MountEntry& entry) {
    for (auto it = byId.constFind(entry.id); it != byId.cend() && it.key() == entry.id; ++it)
        if (list[*it].sameMount(entry))
            return *it;
    return -1;
}

QMultiHash<int, qsizetype> indexById(const QList<MountEntry>& list) {
    QMultiHash<int, qsizetype> byId;
    for (qsizetype i = 0; i < list.size(); ++i)
        byId.insert(list[i].id, i);
    return byId;
}
} // namespace

LinuxWorkspace::LinuxWorkspace() : LinuxWorkspace(QDBusConnection::systemBus()) {}

LinuxWorkspace::LinuxWorkspace(const QDBusConnection& udisksBus)
    : monitor_(std::make_unique<MountMonitor>()), renamer_(std::make_unique<UdisksVolumeRenamer>(udisksBus)) {
    if (std::optional<QList<MountEntry>> table = MountTable::read())
        last_ = std::move(*table);
    QObject::connect(monitor_.get(), &MountMonitor::changed, monitor_.get(), [this] { refresh(); });
}

LinuxWorkspace::~LinuxWorkspace() = default;

bool LinuxWorkspace::isWatching() const {
    return monitor_->isActive();
}

std::optional<QList<QUrl>> LinuxWorkspace::mountedVolumeURLs(bool skipHiddenVolumes) {
    const std::optional<QList<MountEntry>> table = MountTable::read();
    if (!table)
        return std::nullopt;
    QList<QUrl> urls;
    QSet<QString> seen; // a mount stacked on another shows one volume
    for (const MountEntry& e : *table) {
        if ((skipHiddenVolumes && MountTable::isHidden(e)) || seen.contains(e.target))
            continue;
        seen.insert(e.target);
        urls.append(QUrl::fromLocalFile(e.target));
    }
    return urls;
}

void LinuxWorkspace::refresh() {
    std::optional<QList<MountEntry>> table = MountTable::read();
    if (!table)
        return;
    // The new reading is the baseline before anyone hears of it: a handler may rename a volume (which reads the
    // table again) or run the event loop.
    const QList<MountEntry> before = std::exchange(last_, std::move(*table));
    const QList<MountEntry> after = last_;
    postChanges(before, after);
}

void LinuxWorkspace::postChanges(const QList<MountEntry>& before, const QList<MountEntry>& after) {
    const QMultiHash<int, qsizetype> beforeIds = indexById(before);
    const QMultiHash<int, qsizetype> afterIds = indexById(after);
    QStringList unmounted;
    QList<std::pair<MountEntry, MountEntry>> moved;
    QList<QString> mounted;
    for (const MountEntry& old : before) {
        const qsizetype now = findSame(afterIds, after, old);
        if (now < 0) {
            if (!MountTable::isHidden(old))
                unmounted.append(old.target);
        } else if (after[now].target != old.target) {
            moved.append({old, after[now]});
        }
    }
    for (const MountEntry& fresh : after)
        if (findSame(beforeIds, before, fresh) < 0 && !MountTable::isHidden(fresh))
            mounted.append(fresh.target);

    for (const QString& path : unmounted)
        postUnmounted(path);
    for (const auto& [from, to] : moved) {
        // A move into or out of hidden places is, for a file manager, a volume that went or came.
        const bool wasVisible = !MountTable::isHidden(from);
        const bool isVisible = !MountTable::isHidden(to);
        if (wasVisible && isVisible)
            postRenamed(QUrl::fromLocalFile(from.target), QUrl::fromLocalFile(to.target));
        else if (wasVisible)
            postUnmounted(from.target);
        else if (isVisible)
            postMounted(QUrl::fromLocalFile(to.target));
    }
    for (const QString& path : mounted)
        postMounted(QUrl::fromLocalFile(path));
}

// Takes the table's changes at these paths into the baseline without posting them: the relabel cycle's unmount
// and mount are reported as one rename instead.
void LinuxWorkspace::absorbOwnChanges(const QStringList& paths) {
    const std::optional<QList<MountEntry>> table = MountTable::read();
    if (!table)
        return;
    const QMultiHash<int, qsizetype> nowIds = indexById(*table);
    last_.removeIf([&](const MountEntry& e) { return paths.contains(e.target) && findSame(nowIds, *table, e) < 0; });
    const QMultiHash<int, qsizetype> lastIds = indexById(last_);
    for (const MountEntry& e : *table)
        if (paths.contains(e.target) && findSame(lastIds, last_, e) < 0)
            last_.append(e);
}

Workspace::RenameResult LinuxWorkspace::setVolumeName(const QUrl& volume, const QString& name) {
    if (!volume.isLocalFile())
        return RenameResult{false, {}, QStringLiteral("%1 is not a mounted volume.").arg(volume.toString())};
    const QString oldPath = cleanPath(volume.toLocalFile());
    const UdisksVolumeRenamer::Outcome outcome = renamer_->rename(oldPath, name);

    if (outcome.unmounted) {
        QStringList paths{oldPath};
        if (outcome.mountPath)
            paths.append(*outcome.mountPath);
        absorbOwnChanges(paths);
        // Told from the event loop, as a desktop would, after the caller has taken the result.
        const QUrl oldURL = QUrl::fromLocalFile(oldPath);
        const std::optional<QString> newPath = outcome.mountPath;
        if (!newPath) {
            QMetaObject::invokeMethod(
                monitor_.get(), [this, oldPath] { postUnmounted(oldPath); }, Qt::QueuedConnection);
        } else if (*newPath != oldPath) {
            const QUrl newURL = QUrl::fromLocalFile(*newPath);
            QMetaObject::invokeMethod(
                monitor_.get(), [this, oldURL, newURL] { postRenamed(oldURL, newURL); }, Qt::QueuedConnection);
        }
    }
    if (!outcome.ok)
        return RenameResult{false, {}, outcome.error};
    return RenameResult{true, QUrl::fromLocalFile(*outcome.mountPath), {}};
}
