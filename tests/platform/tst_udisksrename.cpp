#include "PrivateMounts.h"
#include "WorkspaceRecorder.h"
#include "platform/LinuxWorkspace.h"
#include "platform/UdisksVolumeRenamer.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
bool g_privateMounts = false;

// A D-Bus daemon of the test's own; the fake udisks2 service owns its name there.
class PrivateBus {
public:
    PrivateBus() {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1")});
        if (!daemon.waitForFinished(5000) || daemon.exitCode() != 0)
            return;
        const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2)
            return;
        address = lines.at(0).trimmed();
        pid_ = lines.at(1).trimmed().toInt();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(name);
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
    }
    QDBusConnection connect() { return QDBusConnection::connectToBus(address, name); }

    QString address;
    const QString name = QStringLiteral("kestova-udisks-test");

private:
    int pid_ = 0;
};

class FakeUdisks {
public:
    FakeUdisks(const QString& busAddress, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter: it has python3-dbus and python3-gi.
        process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(FAKE_UDISKS_SCRIPT)} + args);
        while (process.waitForReadyRead(30000)) // a loaded machine starts Python slowly
            if (process.readAll().contains("ready"))
                break;
    }
    ~FakeUdisks() {
        process.terminate();
        process.waitForFinished(2000);
    }
    QProcess process;
};
} // namespace

class TestUdisksRename : public QObject {
    Q_OBJECT

private slots:
    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idType");
        QTest::addColumn<bool>("valid");
        QTest::newRow("automatic name") << "GOPRO_A_12"
                                        << "vfat" << true;
        QTest::newRow("eleven characters") << "GOPRO_ABCDE"
                                           << "vfat" << true;
        QTest::newRow("twelve characters on FAT") << "GOPRO_ABCDEF"
                                                  << "vfat" << false;
        QTest::newRow("twelve characters on exFAT") << "GOPRO_ABCDEF"
                                                    << "exfat" << false;
        QTest::newRow("dot on FAT") << "GOPRO.A"
                                    << "vfat" << false;
        QTest::newRow("dot on exFAT") << "GOPRO.A"
                                      << "exfat" << true;
        QTest::newRow("plus on FAT") << "GOPRO_+"
                                     << "vfat" << false;
        QTest::newRow("quote on FAT") << "GOPRO_\""
                                      << "vfat" << false;
        QTest::newRow("long name elsewhere") << "GOPRO_ABCDEFGHIJ"
                                             << "ext4" << true;
        QTest::newRow("slash") << "A/B"
                               << "ext4" << false;
        QTest::newRow("parent folder") << ".."
                                       << "ext4" << false;
        QTest::newRow("empty") << ""
                               << "exfat" << false;
    }
    void labels() {
        QFETCH(QString, name);
        QFETCH(QString, idType);
        QFETCH(bool, valid);
        QCOMPARE(!UdisksVolumeRenamer::labelProblem(name, idType).has_value(), valid);
    }

    // The relabel cycle against the fake service. Paths in the table are relative to the fake's mount folder.
    void relabel_data() {
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<QStringList>("staleFolders");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("newVolume");  // the result's newURL, or where the card is left
        QTest::addColumn<QStringList>("calls");  // what udisks was asked, in order
        QTest::addColumn<QStringList>("events"); // what the watchers hear
        QTest::addColumn<QString>("errorPart");

        const QStringList mounted{QStringLiteral("--mounted")};
        QTest::newRow("success") << mounted << QStringList{} << "CARD"
                                 << "GOPRO_A" << true << "GOPRO_A"
                                 << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A"}
                                 << QStringList{"rename CARD -> GOPRO_A"} << "";
        QTest::newRow("exFAT card") << (mounted + QStringList{"--type", "exfat"}) << QStringList{} << "CARD"
                                    << "GOPRO_B_1" << true << "GOPRO_B_1"
                                    << QStringList{"Unmount", "SetLabel GOPRO_B_1", "Mount -> GOPRO_B_1"}
                                    << QStringList{"rename CARD -> GOPRO_B_1"} << "";
        QTest::newRow("stale folder") << mounted << QStringList{"GOPRO_A"} << "CARD"
                                      << "GOPRO_A" << true << "GOPRO_A1"
                                      << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A1"}
                                      << QStringList{"rename CARD -> GOPRO_A1"} << "";
        QTest::newRow("already named") << (mounted + QStringList{"--label", "GOPRO_A"}) << QStringList{} << "GOPRO_A"
                                       << "GOPRO_A" << true << "GOPRO_A" << QStringList{} << QStringList{} << "";
        QTest::newRow("set label fails") << (mounted + QStringList{"--fail-setlabel", "GOPRO_A"}) << QStringList{}
                                         << "CARD"
                                         << "GOPRO_A" << false << "CARD"
                                         << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> CARD"} << QStringList{}
                                         << "exit status 1";
        QTest::newRow("mount fails") << (mounted + QStringList{"--fail-mount", "GOPRO_A"}) << QStringList{} << "CARD"
                                     << "GOPRO_A" << false << "CARD"
                                     << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount failed", "SetLabel CARD",
                                                    "Mount -> CARD"}
                                     << QStringList{} << "bad superblock";
        QTest::newRow("remount lands elsewhere")
            << (mounted + QStringList{"--fail-setlabel", "GOPRO_A", "--leave-folder"}) << QStringList{} << "CARD"
            << "GOPRO_A" << false << "CARD1" << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> CARD1"}
            << QStringList{"rename CARD -> CARD1"} << "exit status 1";
        QTest::newRow("card cannot be mounted again")
            << (mounted + QStringList{"--fail-setlabel", "GOPRO_A", "--fail-mount", "always"}) << QStringList{}
            << "CARD"
            << "GOPRO_A" << false << "" << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount failed"}
            << QStringList{"unmount CARD"} << "mounted again";
        QTest::newRow("unmount refused") << (mounted + QStringList{"--fail-unmount"}) << QStringList{} << "CARD"
                                         << "GOPRO_A" << false << "CARD" << QStringList{"Unmount"} << QStringList{}
                                         << "busy";
        QTest::newRow("invalid label") << mounted << QStringList{} << "CARD"
                                       << "GOPRO.A" << false << "CARD" << QStringList{} << QStringList{}
                                       << "cannot contain";
        QTest::newRow("name outside the folder")
            << mounted << QStringList{} << "CARD"
            << "../GOPRO_A" << false << "CARD" << QStringList{} << QStringList{} << "not a valid";
        QTest::newRow("volume udisks does not manage")
            << mounted << QStringList{} << "OTHER"
            << "GOPRO_A" << false << "OTHER" << QStringList{} << QStringList{} << "not managed by udisks2";
        QTest::newRow("no udisks2 on the bus")
            << QStringList{"--no-service"} << QStringList{} << "CARD"
            << "GOPRO_A" << false << "CARD" << QStringList{} << QStringList{} << "udisks2 is not available";
    }
    void relabel() {
        QFETCH(QStringList, fakeArgs);
        QFETCH(QStringList, staleFolders);
        QFETCH(QString, volume);
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, newVolume);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, events);
        QFETCH(QString, errorPart);

        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("media/tester"));
        const QString log = dir.filePath(QStringLiteral("calls.log"));
        QVERIFY(QDir().mkpath(root));
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        std::unique_ptr<FakeUdisks> fake;
        if (!fakeArgs.contains(QStringLiteral("--no-service"))) {
            fake = std::make_unique<FakeUdisks>(
                bus.address, fakeArgs + QStringList{QStringLiteral("--root"), root, QStringLiteral("--log"), log});
            QCOMPARE(fake->process.state(), QProcess::Running);
        }
        for (const QString& stale : staleFolders)
            QVERIFY(QDir().mkpath(root + u'/' + stale));

        LinuxWorkspace workspace(bus.connect());
        WorkspaceRecorder recorder(workspace);
        const QString volumePath = root + u'/' + volume;
        const Workspace::RenameResult result = workspace.setVolumeName(QUrl::fromLocalFile(volumePath), name);
        QCoreApplication::processEvents();
        QTest::qWait(20);

        QCOMPARE(result.ok, ok);
        if (ok) {
            QCOMPARE(result.newURL, QUrl::fromLocalFile(root + u'/' + newVolume));
            QVERIFY(result.error.isEmpty());
        } else {
            QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
            QVERIFY(result.newURL.isEmpty());
        }
        QStringList logged;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            logged = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        logged.replaceInStrings(root + u'/', QString());
        QCOMPARE(logged, calls);
        recorder.lines.replaceInStrings(root + u'/', QString());
        QCOMPARE(recorder.lines, events);
    }

    // With real mounts the watcher sees the cycle's unmount and mount in the kernel's table; they must still reach
    // the watchers as the one rename (or as nothing, when the card ends where it was).
    void realCycleIsOneRename_data() {
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("success") << QStringList{} << true << QStringList{"rename CARD -> GOPRO_A"};
        QTest::newRow("set label fails") << QStringList{"--fail-setlabel", "GOPRO_A"} << false << QStringList{};
        QTest::newRow("mount fails") << QStringList{"--fail-mount", "GOPRO_A"} << false << QStringList{};
    }
    void realCycleIsOneRename() {
        if (!g_privateMounts)
            QSKIP("needs root and a private mount namespace");
        QFETCH(QStringList, fakeArgs);
        QFETCH(bool, ok);
        QFETCH(QStringList, events);
        QVERIFY(PrivateMounts::mountTmpfs(QStringLiteral("/media")));
        const QString root = QStringLiteral("/media/tester");
        QTemporaryDir dir;
        PrivateBus bus;
        {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("card"))));
            FakeUdisks fake(bus.address,
                            fakeArgs + QStringList{QStringLiteral("--mounted"), QStringLiteral("--real-mounts"),
                                                   dir.filePath(QStringLiteral("card")), QStringLiteral("--root"), root,
                                                   QStringLiteral("--log"), dir.filePath(QStringLiteral("calls.log"))});
            QCOMPARE(fake.process.state(), QProcess::Running);
            LinuxWorkspace workspace(bus.connect());
            QVERIFY(workspace.isWatching());
            QVERIFY(workspace.mountedVolumeURLs(true)->contains(QUrl::fromLocalFile(root + QStringLiteral("/CARD"))));
            WorkspaceRecorder recorder(workspace);
            QCOMPARE(
                workspace.setVolumeName(QUrl::fromLocalFile(root + QStringLiteral("/CARD")), QStringLiteral("GOPRO_A"))
                    .ok,
                ok);
            QTest::qWait(100);
            recorder.lines.replaceInStrings(root + u'/', QString());
            QCOMPARE(recorder.lines, events);
            // And the watcher still follows the card afterwards.
            const QString now = root + (ok ? QStringLiteral("/GOPRO_A") : QStringLiteral("/CARD"));
            QVERIFY(PrivateMounts::unmount(now));
            QTRY_COMPARE(recorder.lines.size(), events.size() + 1);
            QCOMPARE(recorder.lines.last(), QStringLiteral("unmount ") + now);
        }
        QVERIFY(PrivateMounts::unmount(QStringLiteral("/media")));
    }

    // An unmount that outlasts its timeout may still happen: the card is found unmounted and mounted again.
    void unmountTimeoutStillRemounts() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("media/tester"));
        QVERIFY(QDir().mkpath(root));
        PrivateBus bus;
        FakeUdisks fake(bus.address, {QStringLiteral("--mounted"), QStringLiteral("--slow-unmount"),
                                      QStringLiteral("0.6"), QStringLiteral("--root"), root, QStringLiteral("--log"),
                                      dir.filePath(QStringLiteral("calls.log"))});
        QCOMPARE(fake.process.state(), QProcess::Running);
        UdisksVolumeRenamer::Timeouts timeouts;
        timeouts.unmountMs = 200;
        UdisksVolumeRenamer renamer(bus.connect(), timeouts);
        const UdisksVolumeRenamer::Outcome outcome =
            renamer.rename(root + QStringLiteral("/CARD"), QStringLiteral("GOPRO_A"));
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains(QStringLiteral("could not be unmounted")), qPrintable(outcome.error));
        QVERIFY(outcome.unmounted);
        QCOMPARE(outcome.mountPath, std::optional<QString>(root + QStringLiteral("/CARD")));
        QFile log(dir.filePath(QStringLiteral("calls.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(
            QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("Unmount"), QStringLiteral("Mount -> ") + root + QStringLiteral("/CARD")}));
    }

    void noSystemBus() {
        UdisksVolumeRenamer renamer(QDBusConnection(QStringLiteral("never-connected")));
        const UdisksVolumeRenamer::Outcome outcome =
            renamer.rename(QStringLiteral("/media/tester/CARD"), QStringLiteral("GOPRO_A"));
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.unmounted);
        QVERIFY(outcome.error.contains(QStringLiteral("udisks2 is not available")));
    }
};

int main(int argc, char** argv) {
    g_privateMounts = PrivateMounts::enter();
    QCoreApplication app(argc, argv);
    TestUdisksRename test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_udisksrename.moc"
