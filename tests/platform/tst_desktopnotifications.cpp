// The desktop notification centres against a stand-in org.freedesktop.Notifications server in its own process, on
// a private bus: what Kestova's notifications look like on the server, and how answers come back to the manager.

#include "EventRecorder.h"
#include "MemoryPlatform.h"

#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "platform/DesktopNotifications.h"
#include "platform/FreedesktopLegacyUserNotificationCenter.h"
#include "platform/FreedesktopNotifications.h"
#include "platform/FreedesktopUserNotificationCenter.h"
#include "platform/LetterInputWindow.h"
#include "platform/SystemVersion.h"
#include "platform/VolumesFolder.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <malloc.h>
#include <memory>

namespace {

// The four capability lists differ in two points: "inline-reply" goes with the newer centre being
// chosen, and "body-markup" tells whether the server reads markup in the body. The plain variants
// let a test check that outside text then goes out unescaped.
const QString inlineReplyServer = QStringLiteral("body,actions,body-markup,inline-reply");
const QString plainInlineReplyServer = QStringLiteral("body,actions,inline-reply");
const QString buttonServer = QStringLiteral("body,actions,body-markup");
const QString plainButtonServer = QStringLiteral("body,actions");
const QString controlInterface = QStringLiteral("org.kestova.FakeNotifications");
// Qt's name for the private connection, not a name on the bus. initTestCase() opens the connection
// under it and cleanupTestCase() closes it by the same name.
const QString busName = QStringLiteral("kestova-notification-tests");

// A bus of the test's own, with no services to start on demand (a real server installed here must not answer).
const char* busConfig = "<busconfig>\n"
                        "  <type>session</type>\n"
                        "  <listen>unix:tmpdir=/tmp</listen>\n"
                        "  <auth>EXTERNAL</auth>\n"
                        "  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n"
                        "    <allow own=\"*\"/>\n"
                        "  </policy>\n"
                        "</busconfig>\n";

// A delegate that keeps the presentation question open until the test answers it.
class PendingPresentation : public UserNotificationCenterDelegate {
public:
    // Only stores the callback, so a test decides when it runs, with which options and how often.
    // Since answers keeps it, the same callback can be called twice to check that the second call
    // has no effect.
    void willPresentNotification(const NotificationRequest&, std::function<void(PresentationOptions)> answer) override {
        answers.append(std::move(answer));
    }
    void didReceiveNotificationResponse(const NotificationResponse&, std::function<void()> done) override { done(); }
    QList<std::function<void(PresentationOptions)>> answers;
};

// Bytes the heap has handed out and not got back (not the resident size, which memory freed earlier hides).
qint64 heapInUse() {
    // uordblks counts bytes in allocated blocks and hblkhd bytes in blocks that were mapped on
    // their own. Large allocations go to the second figure, so leaving it out would miss them.
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Finds the window by walking the top-level widgets, because the centres open it and hand the test
// no pointer. Hidden windows are passed over: one that is closed but not yet deleted counts as
// gone, which the waits for !openInputWindow() rely on. Returns null when none is visible.
LetterInputWindow* openInputWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<LetterInputWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// Records the NotificationClosed signals that reach the test's connection. The server sends its other signal about
// a notification first, so once the close is seen here the centres have handled that signal too.
class ClosedSignals : public QObject {
    Q_OBJECT
public slots:
    void closed(uint id, uint) { ids.append(id); }
    // Used where a real server is watched, since there the action key itself has to be checked.
    // The shared closed_ object is connected to NotificationClosed alone, so its actions list
    // stays empty.
    void invoked(uint, const QString& key) { actions.append(key); }

public:
    // Ids repeat, because each fake server starts counting at 1. The list must be empty before a
    // test relies on it, or an old close would satisfy a new wait.
    QList<uint> ids;
    QStringList actions;
};

// One private bus serves the whole run, while platform, repository, manager and fake server belong
// to a single test. A typical test starts a server, installs the centres on bus_, makes the
// manager, displays a notification, reads what the fake recorded, and answers through the fake's
// control interface. The centres must use bus_, because the fake addresses its signals to the
// connection that sent the notification, and closed_ listens on that one.
class TestDesktopNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void backEndFollowsTheServer_data();
    void backEndFollowsTheServer();
    void notifyCarriesEachNotification_data();
    void notifyCarriesEachNotification();
    void unknownCapabilitiesStillEscape();
    void newerRepliesReachTheManager_data();
    void newerRepliesReachTheManager();
    void closedNotificationIsForgotten();
    void frontmostPresentationIsAskedFirst_data();
    void frontmostPresentationIsAskedFirst();
    void permissionFollowsTheServer();
    void olderRepliesComeThroughTheInputWindow_data();
    void olderRepliesComeThroughTheInputWindow();
    void inputWindowSendsNoEmptyLetter();
    void frontmostOlderNotificationIsAskedFirst();
    void newerCentreOnAButtonServerUsesTheInputWindow();
    void serverRestartMidRun();
    void answeredNotificationLeavesTheServer_data();
    void answeredNotificationLeavesTheServer();
    void frontmostMeansAKestovaWindowHasFocus();
    void nothingWaitsWithoutABus_data();
    void nothingWaitsWithoutABus();
    void waitingForCapabilitiesIsBounded();
    void dunstButtonPath();

private:
    // Replaces a server that is still running, so a second call within a test acts as a server
    // change under a running Kestova. The extra arguments go to the fake as they are, such as
    // --hang.
    void startServer(const QString& capabilities, const QStringList& extra = {});
    void stopServer();
    QList<QJsonObject> recorded() const;
    // Waits until exactly count Notify calls are recorded by the current server and returns the
    // last of them. The count starts again at 1 after each startServer().
    QJsonObject waitForNotify(int count);
    void control(const QString& method, const QList<QVariant>& arguments);
    // Invokes an action or replies, then waits until the centres have handled it.
    void answer(uint id, const QString& method, const QString& argument);
    // Call it after DesktopNotifications::install(), so that the manager becomes the delegate of
    // the D-Bus centres and not of those the memory platform put in place.
    void makeManager();
    // What an answer to card C3141's notification left beside the one camera registered before: that card's camera
    // with the letter, or nothing ("-"), and the event only with a registration.
    void expectRegistered(const QString& letter, const EventRecorder& events);

    QTemporaryDir dir_;
    QProcess busProcess_;
    // 0 while no daemon is known to run, which keeps cleanupTestCase() from signalling anything.
    qint64 busPid_ = 0;
    QString busAddress_;
    // Starts out unconnected, since the address is known only once initTestCase() has started the
    // daemon.
    QDBusConnection bus_{QString()};
    // Null when no fake server runs; stopServer() relies on this to be callable at any time.
    std::unique_ptr<QProcess> server_;
    QString recordPath_;
    // Numbers the record files, so each server run writes its own and recorded() begins empty
    // after a restart. It counts on across tests because they share dir_.
    int serverRuns_ = 0;
    ClosedSignals closed_;

    std::unique_ptr<MemoryPlatform> platform_;
    std::shared_ptr<KnownCamerasRepository> repository_;
    std::unique_ptr<NotificationManager> manager_;
};

// With --fork the started process ends once the daemon runs in the background, having printed the
// address on one line and the process id on the next. That is why the code waits for the process
// to finish, and why the daemon has to be ended later by its id and not through busProcess_.
void TestDesktopNotifications::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(busConfig);
    file.close();
    busProcess_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
                       QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    QVERIFY(busProcess_.waitForFinished(10000));
    const QList<QByteArray> lines = busProcess_.readAllStandardOutput().split('\n');
    // Output in the form "address\npid\n" splits into three parts, the last one empty. With fewer
    // than two there is no line to read the process id from.
    QVERIFY2(lines.size() >= 2, "dbus-daemon printed no address");
    busAddress_ = QString::fromUtf8(lines[0].trimmed());
    busPid_ = lines[1].trimmed().toLongLong();
    QVERIFY(busPid_ > 0);
    bus_ = QDBusConnection::connectToBus(busAddress_, busName);
    QVERIFY2(bus_.isConnected(), qPrintable(bus_.lastError().message()));
    // Connected once for the whole run, by the service's well-known name, so it keeps working as
    // fake servers come and go.
    QVERIFY(bus_.connect(FreedesktopNotifications::service, FreedesktopNotifications::path,
                         FreedesktopNotifications::interface, QStringLiteral("NotificationClosed"), &closed_,
                         SLOT(closed(uint, uint))));
}

// The order matters: stopServer() asks the bus whether the name is free, so it has to run while
// the connection is open. The daemon goes last.
void TestDesktopNotifications::cleanupTestCase() {
    stopServer();
    QDBusConnection::disconnectFromBus(busName);
    if (busPid_ > 0)
        ::kill(pid_t(busPid_), SIGTERM);
}

// Runs before each row of each test. Every test begins without a server and without a manager, as
// it chooses the server before it installs the centres.
void TestDesktopNotifications::init() {
    platform_ = std::make_unique<MemoryPlatform>();
    VolumesFolder::setShared(std::make_shared<VolumesFolder>(QStringLiteral("kestova")));
    repository_ = std::make_shared<KnownCamerasRepository>();
    // A leftover id 1 from an earlier test would make answer() return before the new notification
    // 1 is closed.
    closed_.ids.clear();
}

// The manager goes first, before the platform objects it was made to work with. Input windows a
// failed test left open are deleted, or openInputWindow() would find them in the next test.
// topLevelWidgets() returns a list of its own, so deleting while walking it is possible.
void TestDesktopNotifications::cleanup() {
    manager_.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<LetterInputWindow*>(w))
            delete w;
    stopServer();
    platform_.reset();
    // The next test's memory platform replaces the D-Bus centres; this lets them go while the bus is up.
    MemoryPlatform fresh;
}

// Returns once the fake owns the notification name. A failed check in here leaves only this
// helper, not the calling test.
void TestDesktopNotifications::startServer(const QString& capabilities, const QStringList& extra) {
    stopServer();
    recordPath_ = dir_.filePath(QStringLiteral("notify-%1.jsonl").arg(++serverRuns_));
    server_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The fake's own connection: the bus the test started.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    server_->setProcessEnvironment(env);
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->start(
        QStringLiteral(KESTOVA_FAKE_NOTIFICATIONS),
        QStringList{QStringLiteral("--capabilities"), capabilities, QStringLiteral("--record"), recordPath_} + extra);
    QVERIFY(server_->waitForStarted());
    // waitForStarted() shows only that the process was launched. The fake registers its object
    // before it takes the name, so once the name is on the bus, calls to it find a receiver.
    QTRY_VERIFY(bus_.interface()->isServiceRegistered(FreedesktopNotifications::service));
}

// The fake is killed, not asked to quit, so open notifications vanish without a NotificationClosed
// signal, as when a real server crashes.
void TestDesktopNotifications::stopServer() {
    if (!server_)
        return;
    server_->kill();
    server_->waitForFinished();
    server_.reset();
    // The bus drops the name only when it notices the lost connection. Without this wait the next
    // fake could find the name still taken and exit, or startServer() could mistake the old owner
    // for the new one.
    QTRY_VERIFY(!bus_.interface()->isServiceRegistered(FreedesktopNotifications::service));
}

// Reads the whole file anew on each call, so it suits polling. The fake creates the file at its
// first Notify; until then the result is an empty list, not an error.
QList<QJsonObject> TestDesktopNotifications::recorded() const {
    QList<QJsonObject> calls;
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            calls.append(QJsonDocument::fromJson(line).object());
    return calls;
}

QJsonObject TestDesktopNotifications::waitForNotify(int count) {
    // QTRY_COMPARE returns from the enclosing function without a value when it fails, which a
    // function returning an object does not allow; the lambda takes that return. While it polls,
    // the event loop runs, so queued D-Bus work of the centres gets done.
    [&] { QTRY_COMPARE(recorded().size(), count); }();
    const QList<QJsonObject> calls = recorded();
    // After a failed wait there may be too few calls; an empty object then keeps the test from
    // indexing past the end. For count 2 the result is calls[1].
    return calls.size() >= count ? calls[count - 1] : QJsonObject{};
}

// Blocks until the fake has answered. The fake sends its signals before that reply, but the
// centres handle them only when the event loop runs, so callers still have to wait for the effect.
void TestDesktopNotifications::control(const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(FreedesktopNotifications::service,
                                                       FreedesktopNotifications::path, controlInterface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 5000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

// Fits notifications the fake closes as part of the answer. One that stays open on a server with
// "persistence" would let the wait run out; such tests call control() and wait for something else.
// For "Close" the fake reads the text as a number, so an empty one gives reason 0.
void TestDesktopNotifications::answer(uint id, const QString& method, const QString& argument) {
    control(method, {id, argument});
    QTRY_VERIFY(closed_.ids.contains(id));
}

void TestDesktopNotifications::makeManager() {
    manager_ = std::make_unique<NotificationManager>(repository_);
}

// The sizes 1 and 2 assume that the caller registered one camera before. The new camera is
// expected without a volume path, although its card was displayed with one.
void TestDesktopNotifications::expectRegistered(const QString& letter, const EventRecorder& events) {
    if (letter == "-") {
        QCOMPARE(repository_->knownCameraList.size(), 1);
        QCOMPARE(events.count(Events::letterAssignedToMountedVolume), 0);
        return;
    }
    QCOMPARE(repository_->knownCameraList.size(), 2);
    const GoProRef& added = repository_->knownCameraList.last();
    QCOMPARE(added->cameraSerial, QStringLiteral("C3141"));
    QCOMPARE(added->cameraLetter, std::optional(letter));
    QCOMPARE(added->volumePath, std::nullopt);
    QCOMPARE(events.count(Events::letterAssignedToMountedVolume), 1);
}

// --- which back end ---

void TestDesktopNotifications::backEndFollowsTheServer_data() {
    QTest::addColumn<QString>("capabilities"); // empty: no server
    QTest::addColumn<bool>("newer");
    QTest::newRow("inline reply") << inlineReplyServer << true;
    QTest::newRow("buttons only") << buttonServer << false;
    QTest::newRow("no server") << QString() << false;
    // "hang" is no capability list but a marker the test turns into the --hang option. That server
    // owns the name yet gives no answer, which must lead to the older centre just as a missing
    // server does.
    QTest::newRow("server that never answers") << QStringLiteral("hang") << false;
}

void TestDesktopNotifications::backEndFollowsTheServer() {
    QFETCH(QString, capabilities);
    QFETCH(bool, newer);
    if (capabilities == "hang")
        startServer(inlineReplyServer, {QStringLiteral("--hang")});
    else if (!capabilities.isEmpty())
        startServer(capabilities);
    DesktopNotifications::install(bus_);
    QElapsedTimer clock;
    clock.start();
    makeManager();
    // Measures how long the manager's construction may be held up by the choice of back end. The
    // silent server is the hard case: its answer does not come, so the wait has to end by its own
    // limit. The factor 2 leaves room for a slow machine.
    QVERIFY(clock.elapsed() < 2 * DesktopNotifications::decisionTimeoutMs);
    QCOMPARE(SystemVersion::supportsUserNotifications(), newer);
    // Exactly one of the two centres may have the manager as delegate; with both, answers could
    // come in twice.
    QCOMPARE(UserNotificationCenter::current().delegate() == manager_.get(), newer);
    QCOMPARE(LegacyUserNotificationCenter::defaultCenter().delegate() == manager_.get(), !newer);
    // Sending never waits for the server.
    clock.restart();
    // Both kinds of notification are sent whatever was chosen, also with no server and with the
    // silent one, where a blocking call would show up here as a delay.
    manager_->displayLegacyUnknownCardNotification(makeGoPro("C1", std::nullopt, QStringLiteral("/media/kestova/X")));
    manager_->displayCardInsertedNotification(makeGoPro("C1", QStringLiteral("A"), std::nullopt));
    QVERIFY(clock.elapsed() < 1000);

    // Decided once: another server later changes nothing.
    startServer(newer ? buttonServer : inlineReplyServer);
    QCOMPARE(SystemVersion::supportsUserNotifications(), newer);
}

// --- what the server is sent ---

void TestDesktopNotifications::notifyCarriesEachNotification_data() {
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("letter"); // "-": none
    QTest::addColumn<QString>("path");   // empty: none
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QVariantMap>("hints");
    QTest::addColumn<QStringList>("absentHints");

    // The text holds tags, quotes and something that already looks like an entity. Escaped, "<b>"
    // becomes "&lt;b&gt;" and "&amp;" becomes "&amp;amp;", so the user sees the path as it is on
    // disk and not a decoded form of it.
    const QString odd = QStringLiteral("/media/kestova/A<b>&amp;\"x\"");
    const QString oddEscaped = QStringLiteral("/media/kestova/A&lt;b&gt;&amp;amp;&quot;x&quot;");
    // No action for a click on the notification itself.
    const QStringList plain;
    // What the newer centre is expected to send with a sound; the older one is expected to send
    // the silent set below, with suppress-sound in place of sound-name.
    const QVariantMap withSound{
        {"category", "device.added"}, {"desktop-entry", "kestova"}, {"sound-name", "device-added"}};
    const QVariantMap silent{{"category", "device.added"}, {"desktop-entry", "kestova"}, {"suppress-sound", true}};
    // These belong to the inline reply field alone, so other notifications must not carry them.
    // They are listed as absent in most rows and expected in inlineReply.
    const QStringList kdeHints{"x-kde-reply-placeholder-text", "x-kde-reply-submit-button-text"};
    QVariantMap removedWithSound = withSound;
    removedWithSound["category"] = "device.removed";
    removedWithSound["sound-name"] = "device-removed";
    QVariantMap removedSilent = silent;
    removedSilent["category"] = "device.removed";
    QVariantMap inlineReply = withSound;
    inlineReply["x-kde-reply-placeholder-text"] = "Enter letter assignment for this camera";
    inlineReply["x-kde-reply-submit-button-text"] = "Assign";

    QTest::newRow("newer inserted") << inlineReplyServer << "inserted"
                                    << "A"
                                    << "/media/kestova/GOPRO_A"
                                    << "GoPro Card Inserted"
                                    << "Camera Letter: A\nVolume Path: /media/kestova/GOPRO_A" << plain << withSound
                                    << (kdeHints + QStringList{"suppress-sound"});
    QTest::newRow("newer inserted, outside text escaped")
        << inlineReplyServer << "inserted"
        << "A" << odd << "GoPro Card Inserted"
        << "Camera Letter: A\nVolume Path: " + oddEscaped << plain << withSound << kdeHints;
    // Without body-markup the server shows the body literally, so escaping would put "&lt;" before
    // the user's eyes. The letter "<i>" and the path must arrive unchanged.
    QTest::newRow("newer inserted, server without markup")
        << plainInlineReplyServer << "inserted"
        << "<i>" << odd << "GoPro Card Inserted"
        << "Camera Letter: <i>\nVolume Path: " + odd << plain << withSound << kdeHints;
    // A missing letter is shown as "Error", and a missing path drops its whole line instead of
    // leaving an empty one.
    QTest::newRow("newer removed, no letter, no path")
        << inlineReplyServer << "removed"
        << "-" << QString() << "GoPro Card Removed"
        << "Camera Letter: Error" << plain << removedWithSound << kdeHints;
    // The body names the card by the last part of its path, escaped here. Actions come as pairs of
    // key and label: "inline-reply" is the key and "Assign" the text on the button.
    QTest::newRow("newer unknown") << inlineReplyServer << "unknown"
                                   << "-"
                                   << "/media/kestova/GOPRO<&>"
                                   << "GoPro Card Inserted"
                                   << "No assigned letter for GOPRO&lt;&amp;&gt;"
                                   << (plain + QStringList{"inline-reply", "Assign"}) << inlineReply
                                   << QStringList{"suppress-sound"};
    QTest::newRow("newer unknown, server without markup")
        << plainInlineReplyServer << "unknown"
        << "-"
        << "/media/kestova/GOPRO<&>"
        << "GoPro Card Inserted"
        << "No assigned letter for GOPRO<&>" << (plain + QStringList{"inline-reply", "Assign"}) << inlineReply
        << QStringList{};
    QTest::newRow("older inserted") << buttonServer << "inserted"
                                    << "B" << odd << "GoPro Card Inserted"
                                    << "Camera Letter: B\nVolume Path: " + oddEscaped << plain << silent
                                    << (kdeHints + QStringList{"sound-name"});
    QTest::newRow("older removed, no path")
        << plainButtonServer << "removed"
        << "<B>" << QString() << "GoPro Card Removed"
        << "Camera Letter: <B>" << plain << removedSilent << QStringList{"sound-name"};
    // The older centre offers the same label under the key "reply", which is an ordinary button to
    // the server; the typing happens in Kestova's own window.
    QTest::newRow("older unknown") << buttonServer << "unknown"
                                   << "-"
                                   << "/media/kestova/GOPRO<&>"
                                   << "GoPro Card Inserted"
                                   << "No assigned letter for GOPRO&lt;&amp;&gt;"
                                   << (plain + QStringList{"reply", "Assign"}) << silent
                                   << (kdeHints + QStringList{"sound-name"});
}

void TestDesktopNotifications::notifyCarriesEachNotification() {
    QFETCH(QString, capabilities);
    QFETCH(QString, sender);
    QFETCH(QString, letter);
    QFETCH(QString, path);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
    QFETCH(QVariantMap, hints);
    QFETCH(QStringList, absentHints);

    startServer(capabilities);
    DesktopNotifications::install(bus_);
    makeManager();
    // Derived from the capabilities instead of a column of its own, then checked against the
    // choice Kestova made, so the right family of manager methods is called below.
    const bool newer = capabilities.contains(QStringLiteral("inline-reply"));
    QCOMPARE(SystemVersion::supportsUserNotifications(), newer);
    const GoProRef card = makeGoPro(QStringLiteral("C3141"), letter == "-" ? std::nullopt : std::optional(letter),
                                    path.isEmpty() ? std::nullopt : std::optional(path));
    if (sender == "inserted")
        newer ? manager_->displayCardInsertedNotification(card) : manager_->displayLegacyCardInsertedNotification(card);
    else if (sender == "removed")
        newer ? manager_->displayCardRemovedNotification(card) : manager_->displayLegacyCardRemovedNotification(card);
    else
        newer ? manager_->displayUnknownCardNotification(card) : manager_->displayLegacyUnknownCardNotification(card);

    const QJsonObject call = waitForNotify(1);
    QCOMPARE(call["app"].toString(), QStringLiteral("Kestova"));
    QCOMPARE(call["replaces"].toInt(), 0);
    // The unknown card's notification waits for its answer; the others go as the server likes.
    const bool waitsForAnswer = sender == "unknown";
    // In the notification protocol 0 means that the notification does not expire, and -1 leaves
    // the time to the server.
    QCOMPARE(call["timeout"].toInt(), waitsForAnswer ? 0 : -1);
    QCOMPARE(call["hints"].toObject().value("resident").toBool(), waitsForAnswer);
    // A missing hint also reads as false above, so this second check is what proves that the other
    // notifications leave "resident" out altogether.
    QCOMPARE(call["hints"].toObject().contains("resident"), waitsForAnswer);
    QCOMPARE(call["summary"].toString(), summary);
    QCOMPARE(call["body"].toString(), body);
    QCOMPARE(call["actions"].toVariant().toStringList(), actions);
    const QVariantMap sent = call["hints"].toObject().toVariantMap();
    // Compares only the hints a row names; further ones, such as "resident", are covered by their
    // own checks. Keys that must be missing need the separate list, since this loop cannot notice
    // them.
    for (auto it = hints.cbegin(); it != hints.cend(); ++it)
        QCOMPARE(sent.value(it.key()), it.value());
    for (const QString& key : absentHints)
        QVERIFY2(!sent.contains(key), qPrintable(key));
}

// A server whose capabilities Kestova could not learn (the answer failed or came too late) may still take markup:
// outside text goes out escaped all the same.
void TestDesktopNotifications::unknownCapabilitiesStillEscape() {
    // The fake does have body-markup, but Kestova gets an error when it asks. Not knowing must be
    // treated as "may take markup": an unescaped "<b>" could change the text's look, while an
    // escaped one at worst shows as "&lt;b&gt;".
    startServer(buttonServer, {QStringLiteral("--fail-capabilities")});
    DesktopNotifications::install(bus_);
    makeManager();
    manager_->displayLegacyCardInsertedNotification(
        makeGoPro(QStringLiteral("C3141"), QStringLiteral("A"), QStringLiteral("/media/kestova/<b>A&B</b>")));
    QCOMPARE(waitForNotify(1)["body"].toString(),
             QStringLiteral("Camera Letter: A\nVolume Path: /media/kestova/&lt;b&gt;A&amp;B&lt;/b&gt;"));
}

// --- answers on the newer back end ---

void TestDesktopNotifications::newerRepliesReachTheManager_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("registered"); // "-": nothing registered
    QTest::addColumn<bool>("alerted");
    QTest::newRow("letter") << "Reply"
                            << "B"
                            << "B" << false;
    // Letters are compared with case: "A" is taken by OLD1, yet "a" is accepted as another letter.
    QTest::newRow("small letter beside a registered capital") << "Reply"
                                                              << "a"
                                                              << "a" << false;
    // The reply is not trimmed, so " B" is stored with its space.
    QTest::newRow("space and letter kept as typed") << "Reply"
                                                    << " B"
                                                    << " B" << false;
    QTest::newRow("empty reply ignored") << "Reply"
                                         << ""
                                         << "-" << false;
    // "A" belongs to OLD1, so nothing is registered and the user is told by an alert.
    QTest::newRow("letter in use") << "Reply"
                                   << "A"
                                   << "-" << true;
    QTest::newRow("click on the notification") << "Invoke"
                                               << "default"
                                               << "-" << false;
    QTest::newRow("unknown action key") << "Invoke"
                                        << "assign-elsewhere"
                                        << "-" << false;
}

void TestDesktopNotifications::newerRepliesReachTheManager() {
    QFETCH(QString, method);
    QFETCH(QString, argument);
    QFETCH(QString, registered);
    QFETCH(bool, alerted);
    // The camera that makes "A" a letter in use, and the one expectRegistered() counts besides the
    // new one.
    repository_->addCamera(makeGoPro(QStringLiteral("OLD1"), QStringLiteral("A"), std::nullopt));
    startServer(inlineReplyServer);
    DesktopNotifications::install(bus_);
    makeManager();
    // Made before the answer, so that it is listening when the registration posts its event.
    EventRecorder events({Events::letterAssignedToMountedVolume});

    manager_->displayUnknownCardNotification(makeGoPro("C3141", std::nullopt, QStringLiteral("/media/kestova/GOPRO")));
    const uint id = uint(waitForNotify(1)["id"].toInt());
    answer(id, method, argument);

    QCOMPARE(platform_->alerts->modalAlerts.size(), alerted ? 1 : 0);
    if (alerted) {
        QCOMPARE(platform_->alerts->modalAlerts[0].messageText, QStringLiteral("Could not add letter assignment."));
        QCOMPARE(platform_->alerts->modalAlerts[0].style, AlertStyle::Critical);
    }
    expectRegistered(registered, events);
}

void TestDesktopNotifications::closedNotificationIsForgotten() {
    startServer(inlineReplyServer);
    DesktopNotifications::install(bus_);
    makeManager();
    manager_->displayUnknownCardNotification(makeGoPro("FIRST", std::nullopt, QStringLiteral("/media/kestova/ONE")));
    const uint first = uint(waitForNotify(1)["id"].toInt());
    // The fake closes the notification but remembers who sent it, which is why the late reply that
    // follows still reaches Kestova.
    answer(first, QStringLiteral("Close"), QString());
    // A late reply for the closed notification means nothing; the fake still sends it.
    control(QStringLiteral("Reply"), {first, QStringLiteral("X")});

    manager_->displayUnknownCardNotification(makeGoPro("SECOND", std::nullopt, QStringLiteral("/media/kestova/TWO")));
    const uint second = uint(waitForNotify(2)["id"].toInt());
    QVERIFY(second != first);
    // This also settles the wait for the late reply "X": signals from one sender arrive in order,
    // so by the time the close of the second notification is seen, the earlier reply has been
    // dealt with. One camera in the list, SECOND, then shows that "X" was dropped and not given to
    // either card.
    answer(second, QStringLiteral("Reply"), QStringLiteral("Y"));
    QCOMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraSerial, QStringLiteral("SECOND"));
}

void TestDesktopNotifications::frontmostPresentationIsAskedFirst_data() {
    QTest::addColumn<bool>("frontmost");
    QTest::addColumn<int>("options");       // -1: not answered yet
    QTest::addColumn<QString>("soundHint"); // empty: not shown
    QTest::newRow("in the background: not asked") << false << -1 << "sound-name";
    QTest::newRow("alert only: no sound") << true << int(PresentationOption::Alert) << "suppress-sound";
    QTest::newRow("alert and sound") << true << int(PresentationOption::Alert | PresentationOption::Sound)
                                     << "sound-name";
    QTest::newRow("sound without alert: not shown") << true << int(PresentationOption::Sound) << QString();
}

void TestDesktopNotifications::frontmostPresentationIsAskedFirst() {
    QFETCH(bool, frontmost);
    QFETCH(int, options);
    QFETCH(QString, soundHint);
    startServer(inlineReplyServer);
    FreedesktopUserNotificationCenter centre(bus_);
    // Replaces the question whether a window has the focus, so the rows do not depend on a window
    // system.
    centre.setApplicationIsActive([frontmost] { return frontmost; });
    PendingPresentation delegate;
    centre.setDelegate(&delegate);

    NotificationContent content{
        QStringLiteral("GoPro Card Inserted"), QStringLiteral("Camera Letter: A"), {}, true, {}, {}};
    centre.addNotificationRequest(NotificationRequest{QStringLiteral("R1"), content});
    // The delegate is asked before addNotificationRequest() returns, and only when the application
    // is in front.
    QCOMPARE(delegate.answers.size(), frontmost ? 1 : 0);
    if (frontmost) {
        // The answer may come later; nothing is sent before it, and a second answer changes nothing.
        QTest::qWait(100);
        QCOMPARE(recorded().size(), 0);
        delegate.answers[0](PresentationOptions::fromInt(options));
        // The second answer asks for both alert and sound. If it counted, "alert only" would gain
        // a sound and "sound without alert" would be shown after all; those rows are what catch
        // it.
        delegate.answers[0](PresentationOption::Alert | PresentationOption::Sound);
    }
    if (soundHint.isEmpty()) {
        // Nothing signals that something was not sent, so the test allows time for a stray call to
        // arrive before it checks for none.
        QTest::qWait(200);
        QCOMPARE(recorded().size(), 0);
        return;
    }
    const QVariantMap hints = waitForNotify(1)["hints"].toObject().toVariantMap();
    QVERIFY(hints.contains(soundHint));
    // The two hints exclude each other, so exactly one of them has to be there.
    QVERIFY(!hints.contains(soundHint == "sound-name" ? "suppress-sound" : "sound-name"));
    QTest::qWait(100);
    // A second answer must not send the notification a second time either.
    QCOMPARE(recorded().size(), 1);
    centre.setDelegate(nullptr);
}

void TestDesktopNotifications::permissionFollowsTheServer() {
    FreedesktopUserNotificationCenter centre(bus_);
    // The outer optional tells whether the callback has run, the pair what it said. Resetting it
    // in ask() keeps the first result from passing for the second.
    std::optional<std::pair<bool, std::optional<QString>>> answer;
    const auto ask = [&] {
        answer.reset();
        centre.requestAuthorization(AuthorizationOption::Alert | AuthorizationOption::Sound |
                                        AuthorizationOption::Badge,
                                    [&](bool granted, std::optional<QString> error) {
                                        answer = {granted, error};
                                    });
    };
    // No server is up at this point. The answer must be a refusal with a reason and must still
    // arrive, not stay pending until a server appears.
    ask();
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->first, false);
    QVERIFY(answer->second && answer->second->contains(QStringLiteral("No notification service is running")));

    // The centre was built before this server started, so permission has to follow the present
    // state and not one remembered from construction. A server with buttons only is enough for it.
    startServer(buttonServer);
    ask();
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->first, true);
    QCOMPARE(answer->second, std::nullopt);
}

// --- answers on the older back end ---

void TestDesktopNotifications::olderRepliesComeThroughTheInputWindow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("registered"); // "-": nothing registered
    QTest::addColumn<int>("alerts");
    QTest::newRow("letter") << "reply"
                            << "B" << false << "B" << 0;
    QTest::newRow("letter in use gets the alert") << "reply"
                                                  << "A" << false << "-" << 1;
    // Here a letter is typed before Cancel is pressed, so the row shows that the typed text is
    // thrown away.
    QTest::newRow("window cancelled") << "reply"
                                      << "C" << true << "-" << 0;
    QTest::newRow("click on the notification") << "default"
                                               << "" << false << "-" << 0;
}

void TestDesktopNotifications::olderRepliesComeThroughTheInputWindow() {
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(QString, registered);
    QFETCH(int, alerts);
    repository_->addCamera(makeGoPro(QStringLiteral("OLD1"), QStringLiteral("A"), std::nullopt));
    startServer(buttonServer);
    DesktopNotifications::install(bus_);
    makeManager();
    EventRecorder events({Events::letterAssignedToMountedVolume});

    manager_->displayLegacyUnknownCardNotification(
        makeGoPro("C3141", std::nullopt, QStringLiteral("/media/kestova/GOPRO<&>")));
    const uint id = uint(waitForNotify(1)["id"].toInt());
    // This server lacks "persistence", so the fake closes the notification on the click. The input
    // window has to open and work although its notification is already gone.
    answer(id, QStringLiteral("Invoke"), action);

    if (action == "reply") {
        QTRY_VERIFY(openInputWindow());
        LetterInputWindow* window = openInputWindow();
        QCOMPARE(window->responseField->placeholderText(), QStringLiteral("Enter letter assignment for this camera"));
        QCOMPARE(window->assignButton->text(), QStringLiteral("Assign"));
        QCOMPARE(window->cancelButton->text(), QStringLiteral("Cancel"));
        // The window shows the name as it is, while the body sent to this server had it escaped.
        // Showing the escaped form here would give "GOPRO&lt;&amp;&gt;".
        QCOMPARE(window->textLabel->text(), QStringLiteral("No assigned letter for GOPRO<&>"));
        QTest::keyClicks(window->responseField, typed);
        QTest::mouseClick(cancel ? window->cancelButton : window->assignButton, Qt::LeftButton);
        QTRY_VERIFY(!openInputWindow());
    } else {
        // The row for a click on the notification expects no window, and there is no event to wait
        // for, so a fixed time has to do.
        QTest::qWait(100);
        QVERIFY(!openInputWindow());
    }

    QCOMPARE(platform_->alerts->modalAlerts.size(), alerts);
    if (alerts)
        QCOMPARE(platform_->alerts->modalAlerts[0].informativeText, QStringLiteral("Camera letter already in use."));
    expectRegistered(registered, events);
}

// An empty field cannot be sent: Assign is off while the field is empty, and Return does nothing then.
void TestDesktopNotifications::inputWindowSendsNoEmptyLetter() {
    startServer(buttonServer);
    DesktopNotifications::install(bus_);
    makeManager();
    manager_->displayLegacyUnknownCardNotification(
        makeGoPro("C3141", std::nullopt, QStringLiteral("/media/kestova/X")));
    answer(uint(waitForNotify(1)["id"].toInt()), QStringLiteral("Invoke"), QStringLiteral("reply"));
    QTRY_VERIFY(openInputWindow());
    LetterInputWindow* window = openInputWindow();
    QVERIFY(!window->assignButton->isEnabled());
    QTest::keyClick(window->responseField, Qt::Key_Return);
    // The button is disabled, so the click must have no effect; the window staying open shows it.
    QTest::mouseClick(window->assignButton, Qt::LeftButton);
    QVERIFY(window->isVisible());
    QTest::keyClicks(window->responseField, QStringLiteral(" "));
    QVERIFY(window->assignButton->isEnabled()); // a space is a character
    // Emptying the field again must switch the button off again, so the check follows each change
    // and not just the first typed character.
    QTest::keyClick(window->responseField, Qt::Key_Backspace);
    QVERIFY(!window->assignButton->isEnabled());
    QTest::keyClick(window->responseField, Qt::Key_Return);
    QVERIFY(window->isVisible());
    QVERIFY(repository_->knownCameraList.isEmpty());
    // The window still works after the refused attempts, and Return sends just as Assign does.
    QTest::keyClicks(window->responseField, QStringLiteral("Q"));
    QTest::keyClick(window->responseField, Qt::Key_Return);
    QTRY_VERIFY(!openInputWindow());
    QCOMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraLetter, QStringLiteral("Q"));
}

void TestDesktopNotifications::frontmostOlderNotificationIsAskedFirst() {
    class Refusing : public LegacyUserNotificationCenterDelegate {
    public:
        // Counts the question and refuses. The comma expression yields its right side, so the
        // result is false each time.
        bool shouldPresentNotification(const UserNotification&) override { return ++asked, false; }
        void didActivateNotification(const UserNotification&) override {}
        int asked = 0;
    } delegate;
    startServer(buttonServer);
    FreedesktopLegacyUserNotificationCenter centre(bus_);
    centre.setDelegate(&delegate);
    bool frontmost = true;
    // Captured by reference, so changing the variable below changes what the centre sees at its
    // next delivery.
    centre.setApplicationIsActive([&frontmost] { return frontmost; });
    UserNotification notification;
    notification.title = QStringLiteral("GoPro Card Removed");

    centre.deliverNotification(notification);
    QCOMPARE(delegate.asked, 1);
    frontmost = false;
    centre.deliverNotification(notification);
    // Still 1: in the background the delegate is not asked, and its refusal therefore does not
    // hold this notification back.
    QCOMPARE(delegate.asked, 1);
    waitForNotify(1);
    QTest::qWait(100);
    // Two deliveries but one record: the refused one was dropped, not merely delayed.
    QCOMPARE(recorded().size(), 1);
    centre.setDelegate(nullptr);
}

// --- servers that change under a running Kestova ---

void TestDesktopNotifications::newerCentreOnAButtonServerUsesTheInputWindow() {
    startServer(inlineReplyServer);
    DesktopNotifications::install(bus_);
    makeManager();
    QVERIFY(SystemVersion::supportsUserNotifications());
    // The choice of the newer centre is already made and stays; what changes is what the server
    // can do. The centre must ask the new server for its capabilities instead of offering an
    // inline reply it cannot show.
    startServer(plainButtonServer);

    manager_->displayUnknownCardNotification(makeGoPro("C3141", std::nullopt, QStringLiteral("/media/kestova/GOPRO")));
    const QJsonObject call = waitForNotify(1);
    // The fallback is a plain button with the key "assign", not the "reply" of the older centre.
    // answeredNotificationLeavesTheServer_data() depends on the same difference.
    QCOMPARE(call["actions"].toVariant().toStringList(), (QStringList{"assign", "Assign"}));
    QVERIFY(!call["hints"].toObject().contains("x-kde-reply-placeholder-text"));
    answer(uint(call["id"].toInt()), QStringLiteral("Invoke"), QStringLiteral("assign"));
    QTRY_VERIFY(openInputWindow());
    LetterInputWindow* window = openInputWindow();
    QCOMPARE(window->responseField->placeholderText(), QStringLiteral("Enter letter assignment for this camera"));
    QTest::keyClicks(window->responseField, QStringLiteral("D"));
    QTest::keyClick(window->responseField, Qt::Key_Return);
    QTRY_COMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraLetter, std::optional(QStringLiteral("D")));
}

void TestDesktopNotifications::serverRestartMidRun() {
    startServer(inlineReplyServer);
    DesktopNotifications::install(bus_);
    makeManager();
    manager_->displayUnknownCardNotification(makeGoPro("BEFORE", std::nullopt, QStringLiteral("/media/kestova/ONE")));
    // The first id of a fresh fake, so 1. The notification is left open when the server is killed,
    // and no signal tells Kestova that it has gone.
    const uint before = uint(waitForNotify(1)["id"].toInt());

    stopServer();
    QElapsedTimer clock;
    clock.start();
    manager_->displayUnknownCardNotification(makeGoPro("GONE", std::nullopt, QStringLiteral("/media/kestova/TWO")));
    manager_->displayCardInsertedNotification(makeGoPro("GONE", QStringLiteral("G"), std::nullopt));
    // With no server there is nobody to answer, so sending must return at once and not wait for a
    // D-Bus timeout.
    QVERIFY(clock.elapsed() < 500);
    // Lets the event loop finish with both notifications while no server is there. They must be
    // dropped: had they been kept for later, the new server's first record would be TWO and not
    // THREE.
    QTest::qWait(200);

    // The new server starts counting again: its first id is the one the old server gave, for another card.
    startServer(inlineReplyServer);
    manager_->displayUnknownCardNotification(makeGoPro("AFTER", std::nullopt, QStringLiteral("/media/kestova/THREE")));
    const QJsonObject call = waitForNotify(1);
    QCOMPARE(uint(call["id"].toInt()), before);
    QCOMPARE(call["body"].toString(), QStringLiteral("No assigned letter for THREE"));
    // Id 1 now stands for two cards, BEFORE on the old server and AFTER on the new one. The reply
    // must go to AFTER, so what was remembered about the old server's ids has to be forgotten when
    // the server changes.
    answer(before, QStringLiteral("Reply"), QStringLiteral("R"));
    QCOMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraSerial, QStringLiteral("AFTER"));
    QCOMPARE(repository_->knownCameraList[0]->cameraLetter, std::optional(QStringLiteral("R")));

    // Nor does a notification of the old server stay behind for an id the new one gives a notification that takes
    // no answer.
    manager_->displayUnknownCardNotification(makeGoPro("STALE", std::nullopt, QStringLiteral("/media/kestova/FOUR")));
    // The second notification of this server, so id 2, left unanswered.
    const uint stale = uint(waitForNotify(2)["id"].toInt());
    startServer(inlineReplyServer);
    // Two are needed for the new server's count to reach the stale id: they get 1 and 2. Neither
    // takes an answer, so the reply to 2 could only be acted on through a leftover entry for
    // STALE.
    for (int i = 0; i < 2; ++i)
        manager_->displayCardInsertedNotification(makeGoPro("AFTER", QStringLiteral("R"), std::nullopt));
    QCOMPARE(uint(waitForNotify(2)["id"].toInt()), stale);
    // The fake sends the reply whatever the notification offers. The list staying at one camera
    // shows that "S" was not given to STALE.
    answer(stale, QStringLiteral("Reply"), QStringLiteral("S"));
    QCOMPARE(repository_->knownCameraList.size(), 1);
}

// The unknown card's notification stays on a server that can keep it (cancelling the input window leaves it there to
// answer again) and leaves once answered.
void TestDesktopNotifications::answeredNotificationLeavesTheServer_data() {
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("actionKey");
    QTest::newRow("older centre") << false << "reply";
    QTest::newRow("newer centre on a button server") << true << "assign";
}

void TestDesktopNotifications::answeredNotificationLeavesTheServer() {
    QFETCH(bool, newer);
    QFETCH(QString, actionKey);
    // With "persistence" and the "resident" hint of the unknown card's notification, the fake
    // leaves it open when its button is pressed. Whatever closes it afterwards is then Kestova's
    // doing.
    const QString keepingButtonServer = buttonServer + QStringLiteral(",persistence");
    // The newer centre is chosen only when the server offers an inline reply, so that row starts
    // with such a server and changes to the keeping one once the choice is made.
    startServer(newer ? inlineReplyServer : keepingButtonServer);
    DesktopNotifications::install(bus_);
    makeManager();
    QCOMPARE(SystemVersion::supportsUserNotifications(), newer);
    if (newer)
        startServer(keepingButtonServer);
    const GoProRef card = makeGoPro("C3141", std::nullopt, QStringLiteral("/media/kestova/GOPRO"));
    newer ? manager_->displayUnknownCardNotification(card) : manager_->displayLegacyUnknownCardNotification(card);
    const QJsonObject call = waitForNotify(1);
    QCOMPARE(call["timeout"].toInt(), 0);
    const uint id = uint(call["id"].toInt());

    // Not answer(), which would wait for a close that must not come yet.
    control(QStringLiteral("Invoke"), {id, actionKey});
    QTRY_VERIFY(openInputWindow());
    QTest::mouseClick(openInputWindow()->cancelButton, Qt::LeftButton);
    QTRY_VERIFY(!openInputWindow());
    QTest::qWait(200);
    QVERIFY(!closed_.ids.contains(id));

    // The same id is pressed again, so cancelling must not have made Kestova forget which card the
    // notification stands for.
    control(QStringLiteral("Invoke"), {id, actionKey});
    QTRY_VERIFY(openInputWindow());
    QTest::keyClicks(openInputWindow()->responseField, QStringLiteral("Q"));
    QTest::mouseClick(openInputWindow()->assignButton, Qt::LeftButton);
    // The fake does not close a resident notification on an action, so this close can only follow
    // from Kestova asking for it.
    QTRY_VERIFY(closed_.ids.contains(id));
    QCOMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraLetter, std::optional(QStringLiteral("Q")));
}

// Qt's application state stays active once a window has been shown, also after the last one closed; in front means a
// Kestova window has the focus, so the notifications that follow are not presented as while in front (silent).
void TestDesktopNotifications::frontmostMeansAKestovaWindowHasFocus() {
    startServer(inlineReplyServer);
    DesktopNotifications::install(bus_);
    makeManager();
    const GoProRef card = makeGoPro("C3141", QStringLiteral("A"), QStringLiteral("/media/kestova/GOPRO_A"));

    QWidget window;
    window.show();
    window.activateWindow();
    // Focus is given by the window system some time after show(), so the display call has to wait
    // for it; sent earlier, the notification would count as one from the background.
    QTRY_VERIFY(QGuiApplication::focusWindow());
    manager_->displayCardInsertedNotification(card);
    QVERIFY(waitForNotify(1)["hints"].toObject().contains("suppress-sound"));

    window.close();
    QTRY_VERIFY(!QGuiApplication::focusWindow());
    manager_->displayCardInsertedNotification(card);
    const QJsonObject hints = waitForNotify(2)["hints"].toObject();
    QCOMPARE(hints["sound-name"].toString(), QStringLiteral("device-added"));
    QVERIFY(!hints.contains("suppress-sound"));
}

// A bus connection that is gone never answers: what cannot be sent is dropped at once instead of waiting for ever.
void TestDesktopNotifications::nothingWaitsWithoutABus_data() {
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer centre") << true;
    QTest::newRow("older centre") << false;
}

void TestDesktopNotifications::nothingWaitsWithoutABus() {
    QFETCH(bool, newer);
    // Qt returns an unconnected object for a name under which no connection was opened.
    const QDBusConnection gone(QStringLiteral("kestova-no-such-bus"));
    QVERIFY(!gone.isConnected());
    FreedesktopUserNotificationCenter centre(gone);
    FreedesktopLegacyUserNotificationCenter legacy(gone);
    // Not being in front skips the question to the delegate, and none is set here.
    centre.setApplicationIsActive([] { return false; });
    legacy.setApplicationIsActive([] { return false; });
    const auto send = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // Each card's own path, as it would be.
            const QString path = QStringLiteral("/media/kestova/%1/").arg(i) + QString(400, QLatin1Char('P'));
            if (newer) {
                NotificationContent content{QStringLiteral("GoPro Card Inserted"), path, path, true, {}, {}};
                centre.addNotificationRequest(NotificationRequest{QString::number(i), content});
            } else {
                UserNotification notification;
                notification.title = QStringLiteral("GoPro Card Inserted");
                notification.subtitle = path;
                notification.informativeText = path;
                legacy.deliverNotification(notification);
            }
        }
        QCoreApplication::processEvents();
    };
    // Filling caches and one-time structures first keeps them out of the measured growth.
    send(1000); // whatever the first ones set up
    const qint64 before = heapInUse();
    send(50000);
    const qint64 grown = heapInUse() - before;
    qInfo("heap after 50000 notifications without a bus: %+lld kB", grown / 1024);
    // The path alone has over 400 characters of two bytes, so keeping 50000 of them would take
    // more than 40 million bytes. The limit of 8 MiB comes to about 167 bytes for each
    // notification: enough for noise, too little to keep any real part of them.
    QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QString::number(grown)));
}

// A server that takes its name and never answers: notifications wait for its capabilities, but only so many, and the
// newest are the ones that go out once the question times out.
void TestDesktopNotifications::waitingForCapabilitiesIsBounded() {
    startServer(inlineReplyServer, {QStringLiteral("--hang")});
    FreedesktopNotifications server(bus_, {});
    QList<int> ran;
    // Three times the limit, queued before the event loop runs, so the queue must overflow twice
    // over while the server stays silent.
    const int sent = 3 * FreedesktopNotifications::waitingLimit;
    for (int i = 0; i < sent; ++i)
        server.withCapabilities([&ran, i](const QStringList&) { ran.append(i); });
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), FreedesktopNotifications::waitingLimit, 15000);
    // With a limit L the numbers run from 0 to 3L - 1 and those from 2L on survive. First and last
    // together show that the oldest were dropped and that the rest ran in the order they were
    // queued.
    QCOMPARE(ran.first(), sent - FreedesktopNotifications::waitingLimit);
    QCOMPARE(ran.last(), sent - 1);
}

// A real server with buttons only, on the session bus that .ci/steps/60-dunst.sh sets up (Xvfb, its own bus, dunst
// whose context menu is a script choosing the entry with "Assign").
void TestDesktopNotifications::dunstButtonPath() {
    // Needs a real server and its prepared session, so an ordinary run skips it.
    if (qEnvironmentVariable("KESTOVA_NOTIFICATION_SERVER") != QLatin1String("dunst"))
        QSKIP("runs against dunst in .ci/steps/60-dunst.sh");
    // Runs the control program to its end and returns what it printed without the line break, so a
    // count can be compared as text.
    const auto dunstctl = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("dunstctl"), arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    DesktopNotifications::install();
    makeManager();
    QVERIFY(!SystemVersion::supportsUserNotifications());
    EventRecorder events({Events::letterAssignedToMountedVolume});

    // closed_ listens on the private bus; this test talks to the session bus and needs a listener
    // there.
    ClosedSignals seen;
    QVERIFY(QDBusConnection::sessionBus().connect(FreedesktopNotifications::service, FreedesktopNotifications::path,
                                                  FreedesktopNotifications::interface, QStringLiteral("ActionInvoked"),
                                                  &seen, SLOT(invoked(uint, QString))));
    // A failed wait in here returns from the lambda alone; the checks after each call then report
    // the missing camera.
    const auto typeIntoInputWindow = [](const QString& letter) {
        QTRY_VERIFY(openInputWindow());
        QTest::keyClicks(openInputWindow()->responseField, letter);
        QTest::mouseClick(openInputWindow()->assignButton, Qt::LeftButton);
    };

    // dunst's middle click (dunstctl action 0) fires the default action; Kestova offers none, so dunst fires the one
    // action there is: the Assign is not lost. Once answered, the notification goes.
    manager_->displayLegacyUnknownCardNotification(
        makeGoPro("DUNST1", std::nullopt, QStringLiteral("/media/kestova/GOPRO<&>")));
    QTRY_COMPARE(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("1"));
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    QTRY_COMPARE(seen.actions, QStringList{QStringLiteral("reply")});
    QTRY_VERIFY(openInputWindow());
    QCOMPARE(openInputWindow()->textLabel->text(), QStringLiteral("No assigned letter for GOPRO<&>"));
    typeIntoInputWindow(QStringLiteral("J"));
    QTRY_COMPARE(repository_->knownCameraList.size(), 1);
    QCOMPARE(repository_->knownCameraList[0]->cameraLetter, std::optional(QStringLiteral("J")));
    // Kestova has to close the answered notification, since the unknown card's is sent so that it
    // does not expire.
    QTRY_COMPARE(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("0"));

    // dunst here lets notifications expire after a second: a registered card's does, the unknown card's waits for its
    // answer, which its "Assign" entry gives.
    manager_->displayLegacyCardInsertedNotification(
        makeGoPro("DUNST1", QStringLiteral("J"), QStringLiteral("/media/kestova/GOPRO_J")));
    manager_->displayLegacyUnknownCardNotification(
        makeGoPro("DUNST2", std::nullopt, QStringLiteral("/media/kestova/GOPRO_B")));
    // Both must be seen together first; otherwise the count of 1 that follows could mean that the
    // second had not been shown yet.
    QTRY_COMPARE(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("1"),
                              15000);
    // Longer than the one second after which notifications expire here, so a remaining one that
    // could expire would be gone by now.
    QTest::qWait(1500);
    QCOMPARE(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("1"));
    dunstctl({QStringLiteral("context")});
    QTRY_VERIFY(openInputWindow());
    QCOMPARE(seen.actions.last(), QStringLiteral("reply"));
    QCOMPARE(openInputWindow()->textLabel->text(), QStringLiteral("No assigned letter for GOPRO_B"));
    typeIntoInputWindow(QStringLiteral("K"));
    QTRY_COMPARE(repository_->knownCameraList.size(), 2);
    QCOMPARE(repository_->knownCameraList[1]->cameraSerial, QStringLiteral("DUNST2"));
    QCOMPARE(repository_->knownCameraList[1]->cameraLetter, std::optional(QStringLiteral("K")));
    // One event for each of the two assignments, J and K. The registered card's notification in
    // between adds none.
    QCOMPARE(events.count(Events::letterAssignedToMountedVolume), 2);
}

QTEST_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
