#include "platform/LinuxWorkspace.h"

#include "platform/MountMonitor.h"
#include "platform/VolumePath.h"

#include <QMultiHash>
#include <QSet>
#include <algorithm>
#include <utility>

namespace {
// Index of the reading in list that is the same mount as entry, or -1.
qsizetype findSame(const QMultiHash<int, qsizetype>& byId, const QList<MountEntry>& list, const MountEntry& entry) {
    for (auto it = byId.constFind(entry.id); it != byId.cend() && it.key() == entry.id; ++it)
        if (list[*it].sameMount(entry))
            return *it;
    return -1;
}

// The entries from..to of list by their mountinfo ID.
QMultiHash<int, qsizetype> indexById(const QList<MountEntry>& list, qsizetype from, qsizetype to) {
    QMultiHash<int, qsizetype> byId;
    byId.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        byId.insert(list[i].id, i);
    return byId;
}

bool containsReading(const QList<MountEntry>& list, const MountEntry& entry) {
    return std::any_of(list.cbegin(), list.cend(), [&](const MountEntry& e) { return e.sameReading(entry); });
}
} // namespace

// A relabel whose udisks2 calls outlived their bounds. Until udisks2 says whose they were, the card's own unmount
// and any mount of its device are held back: posting them would list the card twice or drop it for a moment.
struct LinuxWorkspace::Relabel {
    MountEntry own;             // the card's mount when the relabel began
    bool ownGone = false;       // it has left the table
    QList<MountEntry> appeared; // mounts of the card's device that came meanwhile, not posted yet
};

LinuxWorkspace::LinuxWorkspace() : LinuxWorkspace(QDBusConnection::systemBus()) {}

LinuxWorkspace::LinuxWorkspace(const QDBusConnection& udisksBus) : LinuxWorkspace(udisksBus, Options{}) {}

LinuxWorkspace::LinuxWorkspace(const QDBusConnection& udisksBus, const Options& options)
    : monitor_(std::make_unique<MountMonitor>()), table_(options.uniqueIds),
      renamer_(std::make_unique<UdisksVolumeRenamer>(udisksBus, options.timeouts)) {
    // The monitor is already listening, so nothing that changes after this reading goes unseen.
    if (std::optional<QList<MountEntry>> table = table_.read())
        last_ = std::move(*table);
    // Qt's event loops deliver posted events before socket wakes: the launch, queued at start-up, scans this first
    // reading before any wake replaces it.
    QObject::connect(monitor_.get(), &MountMonitor::changed, monitor_.get(), [this] { refresh(); });
}

LinuxWorkspace::~LinuxWorkspace() = default;

bool LinuxWorkspace::isWatching() const {
    return monitor_->isActive();
}

void LinuxWorkspace::later(std::function<void()> post) {
    QMetaObject::invokeMethod(monitor_.get(), std::move(post), Qt::QueuedConnection);
}

void LinuxWorkspace::readingChanged() {
    visibleURLs_.reset();
    allURLs_.reset();
}

std::optional<QList<QUrl>> LinuxWorkspace::mountedVolumeURLs(bool skipHiddenVolumes) {
    if (!monitor_->isActive()) { // no wakes: only a reading of our own is current
        std::optional<QList<MountEntry>> table = table_.read();
        if (!table)
            return std::nullopt;
        last_ = std::move(*table);
        readingChanged();
    }
    std::optional<QList<QUrl>>& urls = skipHiddenVolumes ? visibleURLs_ : allURLs_;
    if (!urls) {
        urls.emplace();
        QSet<QString> seen; // a mount stacked on another shows one volume
        for (const MountEntry& e : std::as_const(last_)) {
            if ((skipHiddenVolumes && e.hidden) || seen.contains(e.target))
                continue;
            seen.insert(e.target);
            urls->append(QUrl::fromLocalFile(e.target));
        }
    }
    return urls;
}

void LinuxWorkspace::refresh() {
    std::optional<QList<MountEntry>> table = table_.read();
    if (!table)
        return;
    // The new reading is current before anyone hears of it: a handler may list the volumes or rename one.
    const QList<MountEntry> before = std::exchange(last_, std::move(*table));
    readingChanged();
    const QList<MountEntry> after = last_;
    postChanges(before, after);
}

void LinuxWorkspace::postChanges(const QList<MountEntry>& before, const QList<MountEntry>& after) {
    // The relabel that holds this reading back, gone now: the card's own mount (which it then knows is gone) or one
    // that came meanwhile (which it then stops holding where it was: nobody heard of it there).
    const auto heldGone = [this](const MountEntry& e) -> Relabel* {
        for (const std::shared_ptr<Relabel>& r : settling_) {
            if (r->own.sameReading(e)) {
                r->ownGone = true;
                return r.get();
            }
            if (r->appeared.removeIf([&](const MountEntry& a) { return a.sameReading(e); }) > 0)
                return r.get();
        }
        return nullptr;
    };
    const auto heldNew = [this](const MountEntry& e) -> Relabel* {
        for (const std::shared_ptr<Relabel>& r : settling_)
            if (r->own.sameDevice(e))
                return r.get();
        return nullptr;
    };

    QStringList unmounted;
    QList<std::pair<MountEntry, MountEntry>> moved;
    QStringList mounted;
    const auto stillThere = [&](const MountEntry& old, const MountEntry& now) {
        if (now.target == old.target)
            return;
        // Without unique IDs a relabel's new mount can look like a move of the old one.
        if (Relabel* r = heldGone(old)) {
            r->appeared.append(now);
        } else {
            moved.append({old, now});
        }
    };
    // Most wakes change a line or two: the lines that match in place at both ends need no look-up.
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head].sameMount(after[head])) {
        stillThere(before[head], after[head]);
        ++head;
    }
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail].sameMount(after[after.size() - 1 - tail])) {
        stillThere(before[before.size() - 1 - tail], after[after.size() - 1 - tail]);
        ++tail;
    }
    const qsizetype beforeEnd = before.size() - tail, afterEnd = after.size() - tail;
    const QMultiHash<int, qsizetype> beforeIds = indexById(before, head, beforeEnd);
    const QMultiHash<int, qsizetype> afterIds = indexById(after, head, afterEnd);
    for (qsizetype i = head; i < beforeEnd; ++i) {
        const MountEntry& old = before[i];
        const qsizetype now = findSame(afterIds, after, old);
        if (now >= 0)
            stillThere(old, after[now]);
        else if (!heldGone(old) && !old.hidden)
            unmounted.append(old.target);
    }
    for (qsizetype i = head; i < afterEnd; ++i) {
        const MountEntry& fresh = after[i];
        if (findSame(beforeIds, before, fresh) >= 0)
            continue;
        if (Relabel* r = heldNew(fresh))
            r->appeared.append(fresh);
        else if (!fresh.hidden)
            mounted.append(fresh.target);
    }

    for (const QString& path : unmounted)
        postUnmounted(path);
    for (const auto& [from, to] : moved) {
        // A move into or out of hidden places is, for a file manager, a volume that went or came.
        if (!from.hidden && !to.hidden)
            postRenamed(QUrl::fromLocalFile(from.target), QUrl::fromLocalFile(to.target));
        else if (!from.hidden)
            postUnmounted(from.target);
        else if (!to.hidden)
            postMounted(QUrl::fromLocalFile(to.target));
    }
    for (const QString& path : mounted)
        postMounted(QUrl::fromLocalFile(path));
}

// The end of a relabel: Kestova's own unmount of the card and its new mount leave and enter the reading without
// being posted, and reach the watchers as one rename; the held changes that were not ours are posted now.
void LinuxWorkspace::takeOwnChanges(const MountEntry& own, bool unmounted, const std::optional<QString>& mountPath,
                                    Relabel* held) {
    const QString oldPath = own.target;
    std::optional<MountEntry> fresh;
    if (unmounted) {
        last_.removeIf([&](const MountEntry& e) { return e.sameReading(own); });
        if (mountPath) {
            if (const std::optional<QList<MountEntry>> table = table_.read()) {
                const auto it = std::find_if(table->crbegin(), table->crend(), [&](const MountEntry& e) {
                    return e.target == *mountPath && e.sameDevice(own);
                });
                if (it != table->crend())
                    fresh = *it;
            }
            if (fresh && !containsReading(last_, *fresh))
                last_.append(*fresh);
        }
        readingChanged();
        // Told from the event loop, as a desktop would, after the caller has taken the result.
        if (!mountPath) {
            later([this, oldPath] { postUnmounted(oldPath); });
        } else {
            const QString newPath = *mountPath;
            if (newPath != oldPath)
                later([this, oldPath, newPath] {
                    postRenamed(QUrl::fromLocalFile(oldPath), QUrl::fromLocalFile(newPath));
                });
            if (!fresh) // already gone again: its unmount will not show in any reading
                later([this, newPath] { postUnmounted(newPath); });
        }
    } else if (held && held->ownGone && !own.hidden) {
        later([this, oldPath] { postUnmounted(oldPath); });
    }
    if (!held)
        return;
    for (const MountEntry& e : std::as_const(held->appeared)) {
        if ((fresh && e.sameReading(*fresh)) || e.hidden)
            continue;
        const QString path = e.target;
        later([this, path] { postMounted(QUrl::fromLocalFile(path)); });
    }
}

void LinuxWorkspace::settle(const std::shared_ptr<Relabel>& relabel, const UdisksVolumeRenamer::Outcome& final) {
    settling_.remove(relabel);
    takeOwnChanges(relabel->own, final.unmounted, final.mountPath, relabel.get());
}

Workspace::RenameResult LinuxWorkspace::setVolumeName(const QUrl& volume, const QString& name) {
    const QString oldPath = VolumePath::of(volume);
    // The card's mount: the topmost one at its path.
    const auto it =
        std::find_if(last_.crbegin(), last_.crend(), [&](const MountEntry& e) { return e.target == oldPath; });
    if (it == last_.crend())
        return RenameResult{false, {}, QStringLiteral("%1 is not a mounted volume.").arg(volume.toString())};

    const auto relabel = std::make_shared<Relabel>(Relabel{*it, false, {}});
    const UdisksVolumeRenamer::Outcome outcome = renamer_->rename(
        oldPath, name, [this, relabel](const UdisksVolumeRenamer::Outcome& final) { settle(relabel, final); });
    if (outcome.settling)
        settling_.push_back(relabel);
    else
        takeOwnChanges(relabel->own, outcome.unmounted, outcome.mountPath, nullptr);

    if (!outcome.ok)
        return RenameResult{false, {}, outcome.error};
    return RenameResult{true, QUrl::fromLocalFile(outcome.mountPath.value_or(oldPath)), {}};
}
