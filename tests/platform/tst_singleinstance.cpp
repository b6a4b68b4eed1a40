// One Kestova per user session: the lock in the runtime folder, and the running one reached over a private session
// bus. (.ci/steps/41-desktop.sh runs the real binary twice on a desktop.)

#include "PrivateBus.h"
#include "platform/InstanceLock.h"
#include "platform/RunningInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using State = InstanceLock::State;

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    PrivateBus bus_;
    int opened_ = 0; // Configuration openings the running one was asked for

    QString lockPath() const { return dir_.filePath(QStringLiteral("kestova.lock")); }

    // A process that takes the lock, says so on a pipe and waits to be killed.
    pid_t holdLockElsewhere() {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const QByteArray path = QFile::encodeName(lockPath());
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            InstanceLock lock(QFile::decodeName(path));
            const char held = lock.state() == State::Held ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        const bool answered = ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        return answered && held == 'y' ? child : -1;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(!bus_.address.isEmpty(), "no private dbus-daemon");
    }
    void cleanup() { QFile::remove(lockPath()); }

    void lockIsHeldOnce() {
        {
            InstanceLock first(lockPath());
            QCOMPARE(first.state(), State::Held);
            // Another open file, as a second process has it.
            InstanceLock second(lockPath());
            QCOMPARE(second.state(), State::HeldByOther);
        }
        // Let go with its holder.
        InstanceLock again(lockPath());
        QCOMPARE(again.state(), State::Held);
    }

    // A Kestova that crashed (or was killed) leaves its file, never its lock.
    void killedHolderLeavesNoLock() {
        const pid_t holder = holdLockElsewhere();
        QVERIFY(holder > 0);
        QCOMPARE(InstanceLock(lockPath()).state(), State::HeldByOther);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QVERIFY(QFile::exists(lockPath()));
        QCOMPARE(InstanceLock(lockPath()).state(), State::Held);
    }

    void noUsableLockFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no runtime folder") << "empty";
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("a link in its place") << "link";
    }
    void noUsableLockFile() {
        QFETCH(QString, kind);
        QString path;
        if (kind == "missing")
            path = dir_.filePath(QStringLiteral("gone/kestova.lock"));
        if (kind == "link") {
            path = dir_.filePath(QStringLiteral("linked.lock"));
            QVERIFY(QFile::link(dir_.filePath(QStringLiteral("elsewhere")), path));
        }
        QCOMPARE(InstanceLock(path).state(), State::Unavailable);
        if (kind == "link")
            QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("elsewhere"))));
    }

    void defaultPathIsInTheRuntimeFolder() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
        QCOMPARE(InstanceLock::defaultPath(), lockPath());
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    // The second start asks; the running one answers at once and opens Configuration afterwards, as a menu entry's
    // action runs. The name is one Kestova's only.
    void secondStartReachesTheRunningOne() {
        QDBusConnection running = bus_.connect(QStringLiteral("running"));
        QDBusConnection second = bus_.connect(QStringLiteral("second"));
        QVERIFY(running.isConnected() && second.isConnected());
        QVERIFY(RunningInstance::serve(running, [this] { ++opened_; }));
        QVERIFY(!RunningInstance::serve(second, [] {}));

        // Asked from another thread: this one answers (its objects live here).
        auto asked =
            std::async(std::launch::async, [second] { return RunningInstance::askToOpenConfiguration(second, 5000); });
        QTRY_COMPARE(opened_, 1);
        QVERIFY(asked.get());
        QCoreApplication::processEvents();
        QCOMPARE(opened_, 1);
    }

    void nobodyToAsk() {
        QDBusConnection second = bus_.connect(QStringLiteral("second"));
        if (second.interface()->isServiceRegistered(RunningInstance::service))
            bus_.connect(QStringLiteral("running")).unregisterService(RunningInstance::service);
        QVERIFY(!second.interface()->isServiceRegistered(RunningInstance::service));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!RunningInstance::askToOpenConfiguration(second, 300));
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(!RunningInstance::askToOpenConfiguration(QDBusConnection(QStringLiteral("kestova-no-bus")), 5000));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
