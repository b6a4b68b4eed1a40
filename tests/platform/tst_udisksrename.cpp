#include "PrivateBus.h"
#include "PrivateMounts.h"
#include "WorkspaceRecorder.h"
#include "platform/LinuxWorkspace.h"
#include "platform/MountTable.h"
#include "platform/UdisksVolumeRenamer.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <thread>

namespace {
bool g_privateMounts = false;


// The stand-in, as on a desktop whose polkit asks the user before each call (a card in a built-in reader): a call
// that does not wait for the user shows in the log.
class FakeUdisks {
public:
    FakeUdisks(const QString& busAddress, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter: it has python3-dbus and python3-gi.
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(FAKE_UDISKS_SCRIPT), QStringLiteral("--polkit-asks")} + args);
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

// What the fake was asked, its mount folder left out of the paths.
QStringList loggedCalls(const QString& log, const QString& root) {
    QStringList logged;
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        logged = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    logged.replaceInStrings(root + u'/', QString());
    return logged;
}

// The stand-in on a bus of its own, mounting (in name only) at ROOT/LABEL in a folder of the test's own; none when
// the arguments hold --no-service.
struct StandIn {
    explicit StandIn(const QStringList& fakeArgs) : root(dir.filePath(QStringLiteral("media/tester"))) {
        QDir().mkpath(root);
        if (!fakeArgs.contains(QStringLiteral("--no-service")))
            fake = std::make_unique<FakeUdisks>(
                bus.address, fakeArgs + QStringList{QStringLiteral("--root"), root, QStringLiteral("--log"), log()});
    }
    bool ready() const { return !bus.address.isEmpty() && (!fake || fake->process.state() == QProcess::Running); }
    QString path(const QString& name) const { return root + u'/' + name; }
    QString log() const { return dir.filePath(QStringLiteral("calls.log")); }
    QStringList loggedCalls() const { return ::loggedCalls(log(), root); }

    QTemporaryDir dir;
    const QString root;
    PrivateBus bus;
    std::unique_ptr<FakeUdisks> fake;
};

// The two ways the workspace tells mounts apart: the kernel's unique IDs, and what older kernels allow.
QList<std::pair<int, const char*>> kernels() {
    return {{int(MountTable::UniqueIds::FromKernel), "unique mount IDs"},
            {int(MountTable::UniqueIds::None), "no unique mount IDs"}};
}
void kernelRows() {
    QTest::addColumn<int>("uniqueIds");
    for (const auto& [ids, kernel] : kernels())
        QTest::newRow(kernel) << ids;
}
LinuxWorkspace::Options options(int uniqueIds) {
    LinuxWorkspace::Options o;
    o.uniqueIds = MountTable::UniqueIds(uniqueIds);
    return o;
}

// A card really mounted by the fake service at /media/tester/LABEL: a folder on a tmpfs of its own (a device of its
// own), bound into place at each Mount, on a fresh /media of the test's private namespace.
class RealCard {
public:
    explicit RealCard(const QStringList& fakeArgs) {
        if (!PrivateMounts::mountTmpfs(QStringLiteral("/media")) || !PrivateMounts::mountTmpfs(device()) ||
            !QDir().mkpath(contents()))
            return;
        root_ = QStringLiteral("/media/tester");
        QDir().mkpath(root_);
        fake_ = std::make_unique<FakeUdisks>(
            bus.address,
            fakeArgs + QStringList{QStringLiteral("--mounted"), QStringLiteral("--real-mounts"), contents(),
                                   QStringLiteral("--root"), root_, QStringLiteral("--log"), log()});
    }
    ~RealCard() {
        fake_.reset();
        PrivateMounts::unmount(QStringLiteral("/media"));
        PrivateMounts::unmount(device());
    }
    bool ready() const { return fake_ && fake_->process.state() == QProcess::Running; }
    QString path(const QString& name) const { return root_ + u'/' + name; }
    QStringList relative(QStringList lines) const { return lines.replaceInStrings(root_ + u'/', QString()); }
    QStringList loggedCalls() const { return ::loggedCalls(log(), root_); }
    // Runs action on a thread of its own as soon as the fake logs the call (while it works on it).
    std::thread whenCalled(const QString& call, std::function<void()> action) const {
        return std::thread([this, call, action = std::move(action)] {
            QDeadlineTimer deadline(10000);
            while (!loggedCalls().contains(call) && !deadline.hasExpired())
                usleep(2000);
            action();
        });
    }

    PrivateBus bus;

private:
    QString device() const { return dir_.filePath(QStringLiteral("device")); }
    QString contents() const { return device() + QStringLiteral("/card"); } // not the tmpfs' root: see the fake
    QString log() const { return dir_.filePath(QStringLiteral("calls.log")); }

    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<FakeUdisks> fake_;
};
} // namespace

class TestUdisksRename : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (QByteArray(QTest::currentTestFunction()).startsWith("real") && !g_privateMounts)
            QSKIP("needs root and a private mount namespace");
    }

    // The relabel cycle against the fake service. Paths in the table are relative to the fake's mount folder.
    void relabel_data() {
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<QStringList>("staleFolders");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mountPath"); // where the card is left; empty: not mounted
        QTest::addColumn<bool>("unmounted");    // whether the cycle's own unmount happened
        QTest::addColumn<QStringList>("calls"); // what udisks was asked, in order
        QTest::addColumn<QString>("errorPart");

        const QStringList mounted{QStringLiteral("--mounted")};
        QTest::newRow("success") << mounted << QStringList{} << "CARD"
                                 << "GOPRO_A" << true << "GOPRO_A" << true
                                 << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A"} << "";
        QTest::newRow("exFAT card") << (mounted + QStringList{"--type", "exfat"}) << QStringList{} << "CARD"
                                    << "GOPRO_B_1" << true << "GOPRO_B_1" << true
                                    << QStringList{"Unmount", "SetLabel GOPRO_B_1", "Mount -> GOPRO_B_1"} << "";
        QTest::newRow("stale folder") << mounted << QStringList{"GOPRO_A"} << "CARD"
                                      << "GOPRO_A" << true << "GOPRO_A1" << true
                                      << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A1"} << "";
        QTest::newRow("already named") << (mounted + QStringList{"--label", "GOPRO_A"}) << QStringList{} << "GOPRO_A"
                                       << "GOPRO_A" << true << "GOPRO_A" << false << QStringList{} << "";
        QTest::newRow("set label fails") << (mounted + QStringList{"--fail-setlabel", "GOPRO_A"}) << QStringList{}
                                         << "CARD"
                                         << "GOPRO_A" << false << "CARD" << true
                                         << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> CARD"}
                                         << "exit status 1";
        QTest::newRow("write-protected FAT card keeps its label")
            << (mounted + QStringList{"--read-only"}) << QStringList{} << "CARD"
            << "GOPRO_A" << false << "CARD" << true << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> CARD"}
            << "kept its name";
        QTest::newRow("mount fails") << (mounted + QStringList{"--fail-mount", "GOPRO_A"}) << QStringList{} << "CARD"
                                     << "GOPRO_A" << false << "CARD" << true
                                     << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount failed", "SetLabel CARD",
                                                    "Mount -> CARD"}
                                     << "bad superblock";
        QTest::newRow("remount lands elsewhere")
            << (mounted + QStringList{"--fail-setlabel", "GOPRO_A", "--leave-folder"}) << QStringList{} << "CARD"
            << "GOPRO_A" << false << "CARD1" << true << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> CARD1"}
            << "exit status 1";
        QTest::newRow("card cannot be mounted again")
            << (mounted + QStringList{"--fail-setlabel", "GOPRO_A", "--fail-mount", "always"}) << QStringList{}
            << "CARD"
            << "GOPRO_A" << false << "" << true << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount failed"}
            << "mounted again";
        QTest::newRow("unmount refused") << (mounted + QStringList{"--fail-unmount"}) << QStringList{} << "CARD"
                                         << "GOPRO_A" << false << "CARD" << false << QStringList{"Unmount"} << "busy";
        QTest::newRow("invalid label") << mounted << QStringList{} << "CARD"
                                       << "GOPRO.A" << false << "CARD" << false << QStringList{} << "cannot contain";
        QTest::newRow("non-ASCII on FAT") << mounted << QStringList{} << "CARD"
                                          << "GOPRO_É" << false << "CARD" << false << QStringList{} << "ASCII";
        QTest::newRow("name outside the folder")
            << mounted << QStringList{} << "CARD"
            << "../GOPRO_A" << false << "CARD" << false << QStringList{} << "not a valid";
        QTest::newRow("volume udisks does not manage")
            << mounted << QStringList{} << "OTHER"
            << "GOPRO_A" << false << "OTHER" << false << QStringList{} << "not managed by udisks2";
        QTest::newRow("no udisks2 on the bus")
            << QStringList{"--no-service"} << QStringList{} << "CARD"
            << "GOPRO_A" << false << "CARD" << false << QStringList{} << "udisks2 is not available";
    }
    void relabel() {
        QFETCH(QStringList, fakeArgs);
        QFETCH(QStringList, staleFolders);
        QFETCH(QString, volume);
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, mountPath);
        QFETCH(bool, unmounted);
        QFETCH(QStringList, calls);
        QFETCH(QString, errorPart);

        StandIn udisks(fakeArgs);
        QVERIFY(udisks.ready());
        for (const QString& stale : staleFolders)
            QVERIFY(QDir().mkpath(udisks.path(stale)));

        UdisksVolumeRenamer renamer(udisks.bus.connect());
        const UdisksVolumeRenamer::Outcome outcome = renamer.rename(udisks.path(volume), name);
        QCOMPARE(outcome.ok, ok);
        QVERIFY2(outcome.error.contains(errorPart), qPrintable(outcome.error));
        QCOMPARE(outcome.error.isEmpty(), ok);
        QCOMPARE(outcome.unmounted, unmounted);
        QVERIFY(!outcome.settling);
        QCOMPARE(outcome.mountPath,
                 mountPath.isEmpty() ? std::optional<QString>() : std::optional<QString>(udisks.path(mountPath)));
        QCOMPARE(udisks.loggedCalls(), calls);
    }

    // A call that outlives its bound: the rename fails at once and renames fail at once after it, until udisks2
    // answers; then the card is mounted again only if the cycle's own unmount took effect.
    void lateAnswers_data() {
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<bool>("unmountedAtOnce"); // known when the rename returns
        QTest::addColumn<QString>("settledAt");    // where the card ends, once udisks2 answered
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("unmount") << QStringList{"--slow-unmount", "0.8"} << "could not be unmounted: udisks2 did not"
                                 << false << "CARD" << QStringList{"Unmount", "Mount -> CARD"};
        QTest::newRow("set label") << QStringList{"--slow-setlabel", "0.8"} << "name could not be set: udisks2 did not"
                                   << true << "GOPRO_A"
                                   << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A"};
        QTest::newRow("mount") << QStringList{"--slow-mount", "0.8"} << "could not be mounted: udisks2 did not" << true
                               << "GOPRO_A" << QStringList{"Unmount", "SetLabel GOPRO_A", "Mount -> GOPRO_A"};
    }
    void lateAnswers() {
        QFETCH(QStringList, fakeArgs);
        QFETCH(QString, errorPart);
        QFETCH(bool, unmountedAtOnce);
        QFETCH(QString, settledAt);
        QFETCH(QStringList, calls);
        StandIn udisks(fakeArgs + QStringList{QStringLiteral("--mounted")});
        QVERIFY(udisks.ready());
        UdisksVolumeRenamer::Timeouts timeouts;
        timeouts.unmountMs = timeouts.setLabelMs = timeouts.mountMs = 200;
        UdisksVolumeRenamer renamer(udisks.bus.connect(), timeouts);
        std::optional<UdisksVolumeRenamer::Outcome> settled;
        int settledCount = 0;
        const UdisksVolumeRenamer::Outcome outcome = renamer.rename(
            udisks.path(QStringLiteral("CARD")), QStringLiteral("GOPRO_A"), [&](const UdisksVolumeRenamer::Outcome& o) {
                settled = o;
                ++settledCount;
            });
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.settling);
        QVERIFY2(outcome.error.contains(errorPart), qPrintable(outcome.error));
        QCOMPARE(outcome.unmounted, unmountedAtOnce);
        QVERIFY(!renamer.isAnswering());

        QElapsedTimer clock;
        clock.start();
        const UdisksVolumeRenamer::Outcome next =
            renamer.rename(udisks.path(QStringLiteral("CARD")), QStringLiteral("GOPRO_B"));
        QVERIFY(clock.elapsed() < 100);
        QVERIFY(!next.ok && !next.settling && !next.unmounted);
        QVERIFY2(next.error.startsWith(QStringLiteral("udisks2 has not answered for")), qPrintable(next.error));

        QTRY_VERIFY_WITH_TIMEOUT(settled.has_value(), 10000);
        QVERIFY(settled->unmounted);
        QCOMPARE(settled->mountPath, std::optional<QString>(udisks.path(settledAt)));
        QVERIFY(renamer.isAnswering());
        QTest::qWait(50);
        QCOMPARE(settledCount, 1);
        QCOMPARE(udisks.loggedCalls(), calls);
    }

    // udisks2 stopped: the first rename waits its bound, the next fail at once, and renaming resumes when it answers.
    void hungUdisks() {
        StandIn udisks({QStringLiteral("--mounted")});
        QVERIFY(udisks.ready());
        UdisksVolumeRenamer::Timeouts timeouts;
        timeouts.lookupMs = 300;
        UdisksVolumeRenamer renamer(udisks.bus.connect(), timeouts);
        const QString card = udisks.path(QStringLiteral("CARD"));
        QVERIFY(::kill(udisks.fake->process.processId(), SIGSTOP) == 0);
        QElapsedTimer clock;
        clock.start();
        const UdisksVolumeRenamer::Outcome first = renamer.rename(card, QStringLiteral("GOPRO_A"));
        // Qt's D-Bus timeouts are coarse timers, which may fire a little early.
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(first.error, QStringLiteral("udisks2 did not answer within 0.3 s."));
        QVERIFY(!first.unmounted && !first.settling);
        clock.restart();
        QVERIFY(renamer.rename(card, QStringLiteral("GOPRO_A")).error.startsWith(QStringLiteral("udisks2 has not")));
        QVERIFY(clock.elapsed() < 100);
        QVERIFY(::kill(udisks.fake->process.processId(), SIGCONT) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(renamer.isAnswering(), 10000);
        const UdisksVolumeRenamer::Outcome resumed = renamer.rename(card, QStringLiteral("GOPRO_A"));
        QVERIFY2(resumed.ok, qPrintable(resumed.error));
        QCOMPARE(resumed.mountPath, std::optional<QString>(udisks.path(QStringLiteral("GOPRO_A"))));
    }

    // With real mounts the workspace sees the cycle's unmount and mount in the kernel's table; they must still reach
    // the watchers as the one rename (or as nothing, when the card ends where it was), on kernels with and without
    // unique mount IDs (without them the new mount often gets the old one's ID).
    void realCycleIsOneRename_data() {
        QTest::addColumn<int>("uniqueIds");
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("events");
        for (const auto& [ids, kernel] : kernels()) {
            QTest::addRow("success, %s", kernel)
                << ids << QStringList{} << true << QStringList{"rename CARD -> GOPRO_A"};
            QTest::addRow("set label fails, %s", kernel)
                << ids << QStringList{"--fail-setlabel", "GOPRO_A"} << false << QStringList{};
            QTest::addRow("mount fails, %s", kernel)
                << ids << QStringList{"--fail-mount", "GOPRO_A"} << false << QStringList{};
            QTest::addRow("remount lands elsewhere, %s", kernel)
                << ids << QStringList{"--fail-setlabel", "GOPRO_A", "--leave-folder"} << false
                << QStringList{"rename CARD -> CARD1"};
            QTest::addRow("card cannot be mounted again, %s", kernel)
                << ids << QStringList{"--fail-setlabel", "GOPRO_A", "--fail-mount", "always"} << false
                << QStringList{"unmount CARD"};
            QTest::addRow("unmount refused, %s", kernel)
                << ids << QStringList{"--fail-unmount"} << false << QStringList{};
        }
    }
    void realCycleIsOneRename() {
        QFETCH(int, uniqueIds);
        QFETCH(QStringList, fakeArgs);
        QFETCH(bool, ok);
        QFETCH(QStringList, events);
        RealCard card(fakeArgs);
        QVERIFY(card.ready());
        LinuxWorkspace workspace(card.bus.connect(), options(uniqueIds));
        QVERIFY(workspace.isWatching());
        WorkspaceRecorder recorder(workspace);
        const Workspace::RenameResult result =
            workspace.setVolumeName(QUrl::fromLocalFile(card.path(QStringLiteral("CARD"))), QStringLiteral("GOPRO_A"));
        QVERIFY2(result.ok == ok, qPrintable(result.error));
        QTest::qWait(100);
        QCOMPARE(card.relative(recorder.lines), events);
        // And the watcher still follows the card afterwards, wherever it is.
        const QStringList mounts = card.loggedCalls().filter(QStringLiteral("Mount -> "));
        if (events.contains(QStringLiteral("unmount CARD")))
            return;
        const QString now = mounts.isEmpty() ? QStringLiteral("CARD") : mounts.last().mid(9);
        QVERIFY(PrivateMounts::unmount(card.path(now)));
        QTRY_COMPARE(recorder.lines.size(), events.size() + 1);
        QCOMPARE(card.relative(recorder.lines).last(), QStringLiteral("unmount ") + now);
    }

    // Another card that the automounter puts into the folder the cycle just freed is that card, not ours: it is
    // posted as a mount of its own.
    void realOtherCardDuringCycle_data() { kernelRows(); }
    void realOtherCardDuringCycle() {
        QFETCH(int, uniqueIds);
        RealCard card({QStringLiteral("--slow-setlabel"), QStringLiteral("1")});
        QVERIFY(card.ready());
        LinuxWorkspace workspace(card.bus.connect(), options(uniqueIds));
        WorkspaceRecorder recorder(workspace);
        std::thread automounter = card.whenCalled(
            QStringLiteral("SetLabel GOPRO_A"), [&] { PrivateMounts::mountTmpfs(card.path(QStringLiteral("CARD"))); });
        QVERIFY(
            workspace.setVolumeName(QUrl::fromLocalFile(card.path(QStringLiteral("CARD"))), QStringLiteral("GOPRO_A"))
                .ok);
        automounter.join();
        QTRY_COMPARE(recorder.lines.size(), 2);
        QTest::qWait(100);
        QStringList lines = card.relative(recorder.lines);
        lines.sort();
        QCOMPARE(lines, (QStringList{"mount CARD", "rename CARD -> GOPRO_A"}));
        QVERIFY(PrivateMounts::unmount(card.path(QStringLiteral("CARD"))));
        QVERIFY(PrivateMounts::unmount(card.path(QStringLiteral("GOPRO_A"))));
        QTRY_COMPARE(recorder.lines.size(), 4);
        lines = card.relative(recorder.lines.mid(2));
        lines.sort();
        QCOMPARE(lines, (QStringList{"unmount CARD", "unmount GOPRO_A"}));
    }

    // The user unmounts the card just before our Unmount reaches udisks2: udisks2 answers NotMounted, and the card
    // stays unmounted, as the user wanted.
    void realUserUnmountsFirst_data() { kernelRows(); }
    void realUserUnmountsFirst() {
        QFETCH(int, uniqueIds);
        RealCard card({});
        QVERIFY(card.ready());
        LinuxWorkspace workspace(card.bus.connect(), options(uniqueIds));
        WorkspaceRecorder recorder(workspace);
        QVERIFY(PrivateMounts::unmount(card.path(QStringLiteral("CARD"))));
        const Workspace::RenameResult result =
            workspace.setVolumeName(QUrl::fromLocalFile(card.path(QStringLiteral("CARD"))), QStringLiteral("GOPRO_A"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("NotMounted")), qPrintable(result.error));
        QTRY_COMPARE(card.relative(recorder.lines), QStringList{"unmount CARD"});
        QTest::qWait(300);
        QCOMPARE(card.relative(recorder.lines), QStringList{"unmount CARD"});
        QCOMPARE(card.loggedCalls(), QStringList{"Unmount"});
    }

    // An Unmount that outlives its bound still happens: the card is mounted again, and the watchers hear only where
    // it ended; a card unmounted by someone else meanwhile is not mounted again and its unmount is posted once.
    void realLateUnmount_data() {
        QTest::addColumn<int>("uniqueIds");
        QTest::addColumn<QStringList>("fakeArgs");
        QTest::addColumn<bool>("userUnmounts"); // just before our Unmount reaches udisks2
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("calls");
        for (const auto& [ids, kernel] : kernels()) {
            QTest::addRow("back in place, %s", kernel) << ids << QStringList{"--slow-unmount", "0.8"} << false
                                                       << QStringList{} << QStringList{"Unmount", "Mount -> CARD"};
            QTest::addRow("back elsewhere, %s", kernel)
                << ids << QStringList{"--slow-unmount", "0.8", "--leave-folder"} << false
                << QStringList{"rename CARD -> CARD1"} << QStringList{"Unmount", "Mount -> CARD1"};
            QTest::addRow("user unmounted it, %s", kernel) << ids << QStringList{"--call-seconds", "0.8"} << true
                                                           << QStringList{"unmount CARD"} << QStringList{"Unmount"};
        }
    }
    void realLateUnmount() {
        QFETCH(int, uniqueIds);
        QFETCH(QStringList, fakeArgs);
        QFETCH(bool, userUnmounts);
        QFETCH(QStringList, events);
        QFETCH(QStringList, calls);
        RealCard card(fakeArgs);
        QVERIFY(card.ready());
        LinuxWorkspace::Options o = options(uniqueIds);
        o.timeouts.unmountMs = 200;
        LinuxWorkspace workspace(card.bus.connect(), o);
        WorkspaceRecorder recorder(workspace);
        if (userUnmounts)
            QVERIFY(PrivateMounts::unmount(card.path(QStringLiteral("CARD"))));
        const Workspace::RenameResult result =
            workspace.setVolumeName(QUrl::fromLocalFile(card.path(QStringLiteral("CARD"))), QStringLiteral("GOPRO_A"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("did not answer")), qPrintable(result.error));
        QTRY_COMPARE_WITH_TIMEOUT(card.loggedCalls().size(), calls.size(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(card.relative(recorder.lines), events, 10000);
        QTest::qWait(1000); // udisks2's late answer has come by now
        QCOMPARE(card.loggedCalls(), calls);
        QCOMPARE(card.relative(recorder.lines), events);
        if (userUnmounts)
            return;
        const QString now = calls.last().mid(9);
        QVERIFY(PrivateMounts::unmount(card.path(now)));
        QTRY_COMPARE(card.relative(recorder.lines), events + QStringList{QStringLiteral("unmount ") + now});
    }

    // A card also mounted elsewhere (a bind mount) keeps its name: udisks2 would take one of its mounts away.
    void realBindMountIsNotRenamed() {
        RealCard card({QStringLiteral("--label"), QStringLiteral("GOPRO_A")});
        QVERIFY(card.ready());
        QVERIFY(QDir().mkpath(card.path(QStringLiteral("BIND"))));
        QVERIFY(mount(card.path(QStringLiteral("GOPRO_A")).toLocal8Bit().constData(),
                      card.path(QStringLiteral("BIND")).toLocal8Bit().constData(), nullptr, MS_BIND, nullptr) == 0);
        LinuxWorkspace workspace(card.bus.connect());
        WorkspaceRecorder recorder(workspace);
        const Workspace::RenameResult result = workspace.setVolumeName(
            QUrl::fromLocalFile(card.path(QStringLiteral("BIND"))), QStringLiteral("GOPRO_A_1"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("more than one place")), qPrintable(result.error));
        QCOMPARE(card.loggedCalls(), QStringList{});
        QTest::qWait(100);
        QCOMPARE(recorder.lines, QStringList{});
        QVERIFY(PrivateMounts::unmount(card.path(QStringLiteral("BIND"))));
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
