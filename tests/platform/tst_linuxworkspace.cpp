#include "PrivateMounts.h"
#include "WorkspaceRecorder.h"
#include "platform/LinuxWorkspace.h"
#include "platform/MountTable.h"
#include "platform/VolumesFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {
bool g_privateMounts = false;

using PrivateMounts::mountTmpfs;
using PrivateMounts::move;
using PrivateMounts::unmount;

MountEntry entry(const QString& target, const QString& fsType, bool pseudo) {
    MountEntry e;
    e.target = target;
    e.fsType = fsType;
    e.pseudo = pseudo;
    return e;
}
} // namespace

class TestLinuxWorkspace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { VolumesFolder::setUserName(QStringLiteral("tester")); }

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
        QTest::newRow("card under /run/media") << "/run/media/tester/CARD"
                                               << "exfat" << false << false;
        QTest::newRow("card straight in /media") << "/media/CARD"
                                                 << "vfat" << false << false;
        QTest::newRow("disk mounted in /mnt") << "/mnt/backup"
                                              << "ext4" << false << false;
        QTest::newRow("tmpfs card in /media") << "/media/CARD"
                                              << "tmpfs" << true << false;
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
        QTest::newRow("real file system under /run") << "/run/credentials"
                                                     << "ext4" << false << true;
        QTest::newRow("boot partition") << "/boot/efi"
                                        << "vfat" << false << true;
        QTest::newRow("snap") << "/snap/core/1"
                              << "squashfs" << false << true;
        QTest::newRow("dot-folder") << "/home/u/.cache/mnt"
                                    << "ext4" << false << true;
        QTest::newRow("dot-folder in /media") << "/media/tester/.hidden"
                                              << "vfat" << false << true;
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

    // mountinfo escapes spaces and backslashes; the paths we hand on are the real ones.
    void readsEscapedMountPoints() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("mountinfo")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                   "41 28 7:0 / /media/tester/My\\040Card rw,relatime - fuseblk /dev/loop0 rw\n"
                   "42 28 7:1 / /media/tester/back\\134slash/ rw - vfat /dev/loop1 rw\n");
        file.close();
        const std::optional<QList<MountEntry>> table = MountTable::read(file.fileName());
        QVERIFY(table);
        QCOMPARE(table->size(), 3);
        QCOMPARE(table->at(1).target, QStringLiteral("/media/tester/My Card"));
        QCOMPARE(table->at(1).id, 41);
        QCOMPARE(table->at(1).source, QStringLiteral("/dev/loop0"));
        QCOMPARE(table->at(2).target, QStringLiteral("/media/tester/back\\slash"));
        QVERIFY(!MountTable::read(dir.filePath(QStringLiteral("missing"))));
    }

    void listsTheLiveTable() {
        LinuxWorkspace workspace;
        const std::optional<QList<QUrl>> all = workspace.mountedVolumeURLs(false);
        const std::optional<QList<QUrl>> visible = workspace.mountedVolumeURLs(true);
        QVERIFY(all && visible);
        QVERIFY(all->contains(QUrl::fromLocalFile(QStringLiteral("/"))));
        QVERIFY(all->contains(QUrl::fromLocalFile(QStringLiteral("/proc"))));
        QVERIFY(!visible->contains(QUrl::fromLocalFile(QStringLiteral("/proc"))));
        QVERIFY(visible->size() < all->size());
        for (const QUrl& url : *all)
            QVERIFY2(url.toLocalFile() == u"/" || !url.toLocalFile().endsWith(u'/'), qPrintable(url.toString()));
    }

    void init() {
        if (QByteArray(QTest::currentTestFunction()).startsWith("real") && !g_privateMounts)
            QSKIP("needs root and a private mount namespace");
        if (g_privateMounts)
            QVERIFY(mountTmpfs(QStringLiteral("/media"))); // a fresh, hidden /media for each test
    }
    void cleanup() {
        if (g_privateMounts)
            unmount(QStringLiteral("/media"));
    }

    void realMountAndUnmount() {
        LinuxWorkspace workspace;
        QVERIFY(workspace.isWatching());
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/My Card")));
        QTRY_COMPARE(events.lines, QStringList{QStringLiteral("mount /media/tester/My Card")});
        QVERIFY(
            workspace.mountedVolumeURLs(true)->contains(QUrl::fromLocalFile(QStringLiteral("/media/tester/My Card"))));
        QVERIFY(unmount(QStringLiteral("/media/tester/My Card")));
        QTRY_COMPARE(events.lines.size(), 2);
        QCOMPARE(events.lines.at(1), QStringLiteral("unmount /media/tester/My Card"));
        QVERIFY(!workspace.mountedVolumeURLs(false)->contains(
            QUrl::fromLocalFile(QStringLiteral("/media/tester/My Card"))));
    }

    // Several changes between two wakes all come out, and an unmount followed by a new mount at the same place (which
    // may get the same mount ID) is not taken for "no change".
    void realCoalescedChanges() {
        LinuxWorkspace workspace;
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/B")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/C")));
        QVERIFY(unmount(QStringLiteral("/media/B")));
        workspace.refresh();
        QCOMPARE(events.lines, (QStringList{QStringLiteral("mount /media/A"), QStringLiteral("mount /media/C")}));
        events.lines.clear();
        const std::optional<QList<MountEntry>> table = MountTable::read();
        QVERIFY(table);
        if (std::none_of(table->cbegin(), table->cend(), [](const MountEntry& e) { return e.uniqueId != 0; }))
            QSKIP("the kernel gives no unique mount IDs (older than 6.8): a quick remount cannot be told apart");
        QVERIFY(unmount(QStringLiteral("/media/A")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/A")));
        workspace.refresh();
        QCOMPARE(events.lines, (QStringList{QStringLiteral("unmount /media/A"), QStringLiteral("mount /media/A")}));
        events.lines.clear();
        QTest::qWait(50); // the wakes of what refresh() already saw post nothing more
        QCOMPARE(events.lines, QStringList{});
    }

    void realMoveIsRename() {
        LinuxWorkspace workspace;
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/CARD")));
        QTRY_COMPARE(events.lines.size(), 1);
        QVERIFY(move(QStringLiteral("/media/tester/CARD"), QStringLiteral("/media/tester/GOPRO A")));
        QTRY_COMPARE(events.lines.size(), 2);
        QCOMPARE(events.lines.at(1), QStringLiteral("rename /media/tester/CARD -> /media/tester/GOPRO A"));
        QTest::qWait(50);
        QCOMPARE(events.lines.size(), 2);
    }

    void realHiddenMounts() {
        LinuxWorkspace workspace;
        WorkspaceRecorder events(workspace);
        QVERIFY(mountTmpfs(QStringLiteral("/media/.stash/x")));
        QVERIFY(mountTmpfs(QStringLiteral("/media/tester/CARD")));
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

int main(int argc, char** argv) {
    g_privateMounts = PrivateMounts::enter();
    QCoreApplication app(argc, argv);
    TestLinuxWorkspace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linuxworkspace.moc"
