/*
 * Tests the mount table reader and the workspace built on it, first on fixed text, then on real
 * mounts. Data tests hand made-up entries and mountinfo lines to MountTable; the tests whose names
 * begin with "real" put tmpfs volumes under /media and compare what is reported with what was
 * done. main() asks for a private mount namespace first, then runs the whole class twice, changing
 * g_uniqueIds in between, and options() carries that choice into the workspaces. Mount events come
 * out of the event loop or a direct refresh(), so a test must do one of these before it expects a
 * line.
 */
#include "PrivateMounts.h"
#include "WorkspaceRecorder.h"
#include "platform/LinuxWorkspace.h"
#include "platform/MountTable.h"
#include "platform/VolumesFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>

namespace {
// Set once by main(), before any test runs. While it is false nothing is mounted: init() skips the
// real tests and leaves the machine's own /media alone.
bool g_privateMounts = false;
// Each run of the tests: with the kernel's unique mount IDs, then as on a kernel without them.
MountTable::UniqueIds g_uniqueIds = MountTable::UniqueIds::FromKernel;

// Reads the global at the time of the call, so a workspace built in the second run gets the second
// run's setting. A test that builds a workspace without these options would not follow the switch
// in main().
LinuxWorkspace::Options options() {
    LinuxWorkspace::Options o;
    o.uniqueIds = g_uniqueIds;
    return o;
}

using PrivateMounts::mountTmpfs;
using PrivateMounts::move;
using PrivateMounts::unmount;

// Fills the three fields that the rows of hiddenVolumes vary; the others keep their defaults. The
// caller gives pseudo itself here, whereas parse() works it out from the line.
MountEntry entry(const QString& target, const QString& fsType, bool pseudo) {
    MountEntry e;
    e.target = target;
    e.fsType = fsType;
    e.pseudo = pseudo;
    return e;
}
} // namespace

// One object serves both runs, so a data member would carry its value from the first run into the
// second. The tests therefore keep their state in locals.
class TestLinuxWorkspace : public QObject {
    Q_OBJECT

private slots:
    // Called at the start of each run, so twice in all. The name is the one used in the
    // /media/tester paths below, not that of the account running the tests.
    void initTestCase() { VolumesFolder::setShared(std::make_shared<VolumesFolder>(QStringLiteral("tester"))); }

    // Neither the file system type nor the pseudo flag decides alone: the same tmpfs is shown at
    // /media/CARD and hidden at /tmp/scratch, and ext4 is shown in /mnt but hidden under /run.
    void hiddenVolumes_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<bool>("pseudo");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("root") << "/"
                              << "ext4" << false << false;
        QTest::newRow("card in the user's folder") << "/media/tester/GOPRO_A"
                                                   << "vfat" << false << false;
        QTest::newRow("exFAT card through FUSE") << "/media/tester/CARD"
                                                 << "fuseblk" << false << false;
        // An exception to the rule that places under /run are hidden: the rows for /run/user/1000
        // and /run/credentials expect the opposite.
        QTest::newRow("card under /run/media") << "/run/media/tester/CARD"
                                               << "exfat" << false << false;
        QTest::newRow("card straight in /media") << "/media/CARD"
                                                 << "vfat" << false << false;
        QTest::newRow("disk mounted in /mnt") << "/mnt/backup"
                                              << "ext4" << false << false;
        // Pseudo and still visible. The real tests depend on this row, since their cards are tmpfs
        // mounts under /media.
        QTest::newRow("tmpfs card in /media") << "/media/CARD"
                                              << "tmpfs" << true << false;
        // The folder that holds the cards is not a card itself. init() mounts exactly this, and it
        // must not turn up as a volume.
        QTest::newRow("tmpfs on /media itself") << "/media"
                                                << "tmpfs" << true << true;
        QTest::newRow("tmpfs in /tmp") << "/tmp/scratch"
                                       << "tmpfs" << true << true;
        QTest::newRow("proc") << "/proc"
                              << "proc" << true << true;
        QTest::newRow("cgroup") << "/sys/fs/cgroup"
                                << "cgroup2" << true << true;
        QTest::newRow("tmpfs under /run") << "/run/user/1000"
                                          << "tmpfs" << true << true;
        // Not pseudo, so here the place alone hides it.
        QTest::newRow("real file system under /run") << "/run/credentials"
                                                     << "ext4" << false << true;
        QTest::newRow("boot partition") << "/boot/efi"
                                        << "vfat" << false << true;
        QTest::newRow("snap") << "/snap/core/1"
                              << "squashfs" << false << true;
        // The dot is on a folder in the middle of the path, not on the last one, so every part of
        // the path counts.
        QTest::newRow("dot-folder") << "/home/u/.cache/mnt"
                                    << "ext4" << false << true;
        // A dot-folder is hidden even where cards are otherwise shown.
        QTest::newRow("dot-folder in /media") << "/media/tester/.hidden"
                                              << "vfat" << false << true;
        // The path begins with the letters of /dev, so a system tree must be matched by whole
        // folder names and not by a bare text prefix.
        QTest::newRow("similar name is no system tree") << "/devices"
                                                        << "ext4" << false << false;
    }
    void hiddenVolumes() {
        QFETCH(QString, target);
        QFETCH(QString, fsType);
        QFETCH(bool, pseudo);
        QFETCH(bool, hidden);
        QCOMPARE(MountTable::isHidden(entry(target, fsType, pseudo)), hidden);
    }

    // mountinfo escapes spaces and backslashes; the paths we hand on are the real ones. Optional fields come
    // before the separator; hidden places are marked as the line is read.
    void parsesMountinfo() {
        // The second line has two optional fields and the first has one, while the others have
        // none, so the type and source can be found only by looking for the separator.
        const QList<MountEntry> table =
            MountTable::parse("28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                              "41 28 7:0 / /media/tester/My\\040Card rw,relatime shared:7 master:2 - fuseblk "
                              "/dev/loop0 rw\n"
                              "42 28 7:1 /sub /media/tester/back\\134slash/ rw - vfat /dev/loop1 rw\n"
                              "43 28 0:5 / /proc rw - proc proc rw\n"
                              "not a mount table line\n"
                              "44 28 0:6 / relative rw - tmpfs none rw");
        // Six lines go in and four entries come out: the line of plain words and the one whose
        // target is not an absolute path are dropped without failing the whole reading.
        QCOMPARE(table.size(), 4);
        // \040 is octal for 32, the space.
        QCOMPARE(table.at(1).target, QStringLiteral("/media/tester/My Card"));
        // The first number on the line is the mount's ID; the second, 28, is its parent's.
        QCOMPARE(table.at(1).id, 41);
        QCOMPARE(table.at(1).source, QStringLiteral("/dev/loop0"));
        QCOMPARE(table.at(1).fsType, QStringLiteral("fuseblk"));
        QCOMPARE(table.at(1).devno, makedev(7, 0));
        // Two changes at once: \134 is octal for 92, the backslash, and the slash at the end of
        // the target is dropped.
        QCOMPARE(table.at(2).target, QStringLiteral("/media/tester/back\\slash"));
        QCOMPARE(table.at(2).root, QStringLiteral("/sub"));
        // The text of mountinfo has no unique ID, so parse() leaves 0, which stands for "none".
        QCOMPARE(table.at(2).uniqueId, quint64(0));
        QVERIFY(!table.at(0).hidden && !table.at(1).hidden && !table.at(2).hidden);
        QVERIFY(table.at(3).pseudo && table.at(3).hidden);
    }

    // When two readings are one mount, one line, or mounts of one device: what the workspace's diff and its relabel
    // bookkeeping go by. Without unique IDs a mountinfo ID handed on to a new mount must not make it the old one.
    void mountIdentity_data() {
        // One mountinfo line per reading. The unique IDs are columns of their own because parse()
        // cannot supply them.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<quint64>("uniqueBefore"); // 0: the kernel gives none
        QTest::addColumn<quint64>("uniqueAfter");
        QTest::addColumn<bool>("sameMount");
        QTest::addColumn<bool>("sameReading");
        QTest::addColumn<bool>("sameDevice");
        const QByteArray card = "41 28 7:0 / /media/u/CARD rw - vfat /dev/loop0 rw";
        QTest::newRow("the same line") << card << card << quint64(0) << quint64(0) << true << true << true;
        // ID 41, device 7:0 and root / agree and only the target differs: still the same mount,
        // but no longer the same reading. Such a pair is what a rename is made of.
        QTest::newRow("moved") << card << QByteArray("41 28 7:0 / /media/u/GOPRO_A rw - vfat /dev/loop0 rw")
                               << quint64(0) << quint64(0) << true << false << true;
        // The ID goes from 41 to 45 while everything else stays, so it is another mount of the
        // same device.
        QTest::newRow("mounted again, new ID")
            << card << QByteArray("45 28 7:0 / /media/u/CARD rw - vfat /dev/loop0 rw") << quint64(0) << quint64(0)
            << false << false << true;
        // ID and target agree, and only the device, 0:50 against 0:51, shows that this is a
        // different mount.
        QTest::newRow("ID handed on to another card") << QByteArray("41 28 0:50 / /media/u/CARD rw - tmpfs card rw")
                                                      << QByteArray("41 28 0:51 / /media/u/CARD rw - tmpfs card rw")
                                                      << quint64(0) << quint64(0) << false << false << false;
        // ID, device and target agree but the root goes from / to /DCIM, which is enough to make
        // it another mount.
        QTest::newRow("another folder of the device")
            << card << QByteArray("41 28 7:0 /DCIM /media/u/CARD rw - vfat /dev/loop0 rw") << quint64(0) << quint64(0)
            << false << false << true;
        // The two lines are identical, so 1001 against 1002 must outweigh every field that agrees,
        // for the reading as well as for the mount.
        QTest::newRow("unique IDs tell a remount apart")
            << card << card << quint64(1001) << quint64(1002) << false << false << true;
        QTest::newRow("unique IDs follow a move")
            << card << QByteArray("41 28 7:0 / /media/u/GOPRO_A rw - vfat /dev/loop0 rw") << quint64(1001)
            << quint64(1001) << true << false << true;
    }
    // The unique IDs are put in after parsing. value(0) gives a default entry if a line yields
    // none, so a parsing failure shows as a failed comparison and not as an access past the end of
    // the list.
    void mountIdentity() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(quint64, uniqueBefore);
        QFETCH(quint64, uniqueAfter);
        MountEntry a = MountTable::parse(before).value(0);
        MountEntry b = MountTable::parse(after).value(0);
        a.uniqueId = uniqueBefore;
        b.uniqueId = uniqueAfter;
        QTEST(a.sameMount(b), "sameMount");
        QTEST(a.sameReading(b), "sameReading");
        QTEST(a.sameDevice(b), "sameDevice");
        // Asked the other way round as well: the answer must not depend on which reading is the
        // older.
        QTEST(b.sameMount(a), "sameMount");
    }

    // Reads the machine's own table and mounts nothing, so it runs without root too. It relies
    // only on / and /proc being mounted.
    void listsTheLiveTable() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        const std::optional<QList<QUrl>> all = workspace.mountedVolumeURLs(false);
        const std::optional<QList<QUrl>> visible = workspace.mountedVolumeURLs(true);
        QVERIFY(all && visible);
        QVERIFY(all->contains(QUrl::fromLocalFile(QStringLiteral("/"))));
        QVERIFY(all->contains(QUrl::fromLocalFile(QStringLiteral("/proc"))));
        QVERIFY(!visible->contains(QUrl::fromLocalFile(QStringLiteral("/proc"))));
        // /proc is in one list and not in the other, so the visible list must be strictly shorter.
        QVERIFY(visible->size() < all->size());
        for (const QUrl& url : *all)
            QVERIFY2(url.toLocalFile() == u"/" || !url.toLocalFile().endsWith(u'/'), qPrintable(url.toString()));
    }

    void init() {
        // The name is the switch: a new test that mounts anything must begin with "real", or it
        // would run without the private namespace.
        if (QByteArray(QTest::currentTestFunction()).startsWith("real") && !g_privateMounts)
            QSKIP("needs root and a private mount namespace");
        if (g_privateMounts)
            QVERIFY(mountTmpfs(QStringLiteral("/media"))); // a fresh, hidden /media for each test
    }
    // Tests the same flag as init(), so the tmpfs is taken down only in a run that put it up.
    void cleanup() {
        if (g_privateMounts)
            unmount(QStringLiteral("/media"));
    }

    // Nothing here calls refresh(), so both lines must come from the workspace's own watching. The
    // space in the name takes the target through the escaping of the live table.
    void realMountAndUnmount() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        QVERIFY(workspace.isWatching());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/My Card")));
        // Exactly one line: the /media that init() mounted was there before the workspace and
        // belongs to its first reading.
        QTRY_COMPARE(events.lines, QStringList{QStringLiteral("mount /media/tester/My Card")});
        QVERIFY(
            workspace.mountedVolumeURLs(true)->contains(QUrl::fromLocalFile(QStringLiteral("/media/tester/My Card"))));
        QVERIFY(unmount(QStringLiteral("/media/tester/My Card")));
        QTRY_COMPARE(events.lines.size(), 2);
        QCOMPARE(events.lines.at(1), QStringLiteral("unmount /media/tester/My Card"));
        // Asks for the hidden volumes as well, so the card is really gone and not just filtered
        // out.
        QVERIFY(!workspace.mountedVolumeURLs(false)->contains(
            QUrl::fromLocalFile(QStringLiteral("/media/tester/My Card"))));
    }

    // Several changes between two wakes all come out, and an unmount followed by a new mount at the same place (which
    // may get the same mount ID) is not taken for "no change" when the kernel gives unique IDs.
    void realCoalescedChanges() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/B")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/C")));
        QVERIFY(unmount(QStringLiteral("/media/B")));
        // No event loop has run since the first mount, so this one reading meets all four changes.
        // B came and went between two readings and leaves no line at all.
        workspace.refresh();
        QCOMPARE(events.lines, (QStringList{QStringLiteral("mount /media/A"), QStringLiteral("mount /media/C")}));
        events.lines.clear();
        // The run without unique IDs ends here, with the first half already checked.
        if (!workspace.hasUniqueMountIds())
            QSKIP("no unique mount IDs: a quick remount at the same place cannot be told apart");
        QVERIFY(unmount(QStringLiteral("/media/A")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        workspace.refresh();
        // The order counts: the old mount goes before the new one comes, since both have the same
        // path.
        QCOMPARE(events.lines, (QStringList{QStringLiteral("unmount /media/A"), QStringLiteral("mount /media/A")}));
        events.lines.clear();
        QTest::qWait(50); // the wakes of what refresh() already saw post nothing more
        QCOMPARE(events.lines, QStringList{});
    }

    // A card pulled and put back at once, over and over, while the workspace reads the table: every new mount comes
    // out, also when it replaced the old one (same mountinfo ID, same anonymous device) while a reading was made.
    void realQuickRemounts() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        if (!workspace.hasUniqueMountIds())
            QSKIP("no unique mount IDs: a quick remount at the same place cannot be told apart");
        WorkspaceRecorder events(workspace);
        const QString card = QStringLiteral("/media/tester/CARD");
        QVERIFY(mountTmpfs(card));
        QTRY_COMPARE(events.lines.size(), 1);
        // One release for each mount reported, so the thread starts its next cycle only when the
        // last one has come out, and no two cycles can merge into one event.
        QSemaphore seen;
        // Stays -1 while all goes well; otherwise it holds the number of the first cycle whose
        // mount was not reported within five seconds, and both loops stop on it.
        std::atomic<int> missed{-1};
        constexpr int cycles = 300;
        // The mounting is done on a second thread so that this one can run the event loop and read
        // the table at the same moment.
        std::thread user([&] {
            for (int i = 0; i < cycles && missed < 0; ++i) {
                unmount(card);
                mountTmpfs(card);
                if (!seen.tryAcquire(1, 5000))
                    missed = i;
            }
        });
        int mounts = 0;
        Subscriptions subs;
        // Added after the first mount was reported, so that one is not counted. The thread is
        // already running, but no event loop turns between its start and this call, so no wake is
        // handled unobserved.
        workspace.notificationCenter().addObserver(subs, Workspace::didMountNotification, [&](const Notification&) {
            ++mounts;
            seen.release();
        });
        QTRY_VERIFY_WITH_TIMEOUT(mounts >= cycles || missed >= 0, 60000);
        // The last acquire may still be under way when the count is reached; after the join the
        // value of missed is final.
        user.join();
        QCOMPARE(missed.load(), -1);
    }

    // The unique IDs are the kernel's, learnt without looking up any mount point; without them, none.
    void realUniqueIds() {
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        MountTable table(g_uniqueIds);
        std::optional<QList<MountEntry>> entries = table.read();
        QVERIFY(entries);
        struct statx stx {};
        // Success of the call is not enough: a kernel that does not know the bit can ignore it,
        // and then the returned mask lacks it.
        const bool kernelHasThem =
            syscall(SYS_statx, AT_FDCWD, "/media/A", 0, 0x4000U /* STATX_MNT_ID_UNIQUE */, &stx) == 0 &&
            (stx.stx_mask & 0x4000U);
        const auto card = std::find_if(entries->cbegin(), entries->cend(),
                                       [](const MountEntry& e) { return e.target == u"/media/A"; });
        QVERIFY(card != entries->cend());
        // Two ways to have no unique IDs, switched off by the test or unknown to the kernel, and
        // both must look alike: every entry has 0.
        if (g_uniqueIds == MountTable::UniqueIds::None || !kernelHasThem) {
            QVERIFY(!table.hasUniqueIds());
            QVERIFY(std::all_of(entries->cbegin(), entries->cend(), [](const MountEntry& e) { return !e.uniqueId; }));
            return;
        }
        QVERIFY(table.hasUniqueIds());
        QCOMPARE(card->uniqueId, quint64(stx.stx_mnt_id));
        QSet<quint64> ids;
        for (const MountEntry& e : *entries) {
            QVERIFY2(e.uniqueId != 0, qPrintable(e.target));
            ids.insert(e.uniqueId);
        }
        // Duplicates would collapse in the set, so equal sizes mean that no two mounts share an
        // ID.
        QCOMPARE(ids.size(), entries->size());
        // A remount at the same place is another mount, even with the same mountinfo ID.
        const quint64 first = card->uniqueId;
        QVERIFY(unmount(QStringLiteral("/media/A")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        // card points into the list replaced here, which is why its ID was copied beforehand.
        entries = table.read();
        const auto again = std::find_if(entries->cbegin(), entries->cend(),
                                        [](const MountEntry& e) { return e.target == u"/media/A"; });
        QVERIFY(again != entries->cend());
        QVERIFY(again->uniqueId != 0 && again->uniqueId != first);
    }

    // The launch lists the workspace's first reading, the baseline of its first wake: a card mounted in between is
    // not in that list and comes as a mount, so it is listed once. Wakes wait behind work already queued (the
    // launch), so they cannot slip in before it either.
    void realLaunchListIsTheFirstReading() {
        // Mounted before the workspace exists, so it is part of the first reading and gives no
        // mount line.
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/BEFORE")));
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/DURING")));
        usleep(20 * 1000); // the wake is pending now, not yet handled
        std::optional<QList<QUrl>> launchList;
        QObject launch;
        // Queued, so it runs from the event loop as the real launch would, at a time when the wake
        // for DURING is already pending.
        QMetaObject::invokeMethod(
            &launch, [&] { launchList = workspace.mountedVolumeURLs(false); }, Qt::QueuedConnection);
        QTRY_COMPARE(events.lines, QStringList{QStringLiteral("mount /media/tester/DURING")});
        QVERIFY(launchList);
        QVERIFY(launchList->contains(QUrl::fromLocalFile(QStringLiteral("/media/tester/BEFORE"))));
        QVERIFY(!launchList->contains(QUrl::fromLocalFile(QStringLiteral("/media/tester/DURING"))));
        QVERIFY(unmount(QStringLiteral("/media/tester/DURING")));
        QVERIFY(unmount(QStringLiteral("/media/tester/BEFORE")));
        QTRY_COMPARE(events.lines.size(), 3);
        // The two unmounts may fall into one wake or two, in either order, so they are sorted
        // before the comparison. The first line, the mount of DURING, is left out.
        QStringList unmounts = events.lines.mid(1);
        unmounts.sort();
        QCOMPARE(unmounts, (QStringList{QStringLiteral("unmount /media/tester/BEFORE"),
                                        QStringLiteral("unmount /media/tester/DURING")}));
    }

    // The lists come from the current wake's reading: no reading of their own.
    void realListsServedFromTheWake() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        WorkspaceRecorder events(workspace);
        const QUrl card = QUrl::fromLocalFile(QStringLiteral("/media/tester/CARD"));
        QVERIFY(mountTmpfs(card.toLocalFile()));
        // The card is mounted by now, but no wake has been handled, so the list still shows the
        // earlier reading. A list that read the table itself would fail here.
        QVERIFY(!workspace.mountedVolumeURLs(true)->contains(card));
        QTRY_COMPARE(events.lines.size(), 1);
        QVERIFY(workspace.mountedVolumeURLs(true)->contains(card));
    }

    // Must hold in both runs: with unique IDs the mount is known by its ID, without them by the
    // mountinfo ID, device and root that a move leaves alone.
    void realMoveIsRename() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/CARD")));
        QTRY_COMPARE(events.lines.size(), 1);
        QVERIFY(move(QStringLiteral("/media/tester/CARD"), QStringLiteral("/media/tester/GOPRO A")));
        QTRY_COMPARE(events.lines.size(), 2);
        QCOMPARE(events.lines.at(1), QStringLiteral("rename /media/tester/CARD -> /media/tester/GOPRO A"));
        // The wait above ends as soon as there are two lines; this gives a stray third one time to
        // appear.
        QTest::qWait(50);
        QCOMPARE(events.lines.size(), 2);
    }

    void realHiddenMounts() {
        LinuxWorkspace workspace(QDBusConnection(QString()), options());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/.stash/x")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/CARD")));
        // The hidden mount was made first, so a line for it would stand before this one or beside
        // it.
        QTRY_COMPARE(events.lines, QStringList{QStringLiteral("mount /media/tester/CARD")});
        const QUrl stash = QUrl::fromLocalFile(QStringLiteral("/media/.stash/x"));
        QVERIFY(workspace.mountedVolumeURLs(false)->contains(stash));
        QVERIFY(!workspace.mountedVolumeURLs(true)->contains(stash));
        // Moved out of sight: gone, for a file manager; and back: a new volume.
        QVERIFY(move(QStringLiteral("/media/tester/CARD"), QStringLiteral("/media/.stash/CARD")));
        QTRY_COMPARE(events.lines.size(), 2);
        QCOMPARE(events.lines.at(1), QStringLiteral("unmount /media/tester/CARD"));
        QVERIFY(move(QStringLiteral("/media/.stash/CARD"), QStringLiteral("/media/tester/BACK")));
        QTRY_COMPARE(events.lines.size(), 3);
        QCOMPARE(events.lines.at(2), QStringLiteral("mount /media/tester/BACK"));
    }
};

// The namespace is entered before Qt is set up because on Linux it belongs to a thread and is
// inherited by those it starts later; a thread already running would keep the old one.
int main(int argc, char** argv) {
    g_privateMounts = PrivateMounts::enter();
    QCoreApplication app(argc, argv);
    TestLinuxWorkspace test;
    int failed = 0;
    for (const MountTable::UniqueIds ids : {MountTable::UniqueIds::FromKernel, MountTable::UniqueIds::None}) {
        g_uniqueIds = ids;
        // qExec() returns the number of failed tests, so the sum is 0 only if both runs pass.
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}

#include "tst_linuxworkspace.moc"
