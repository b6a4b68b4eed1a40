/*
 * Drives FeedUpdater against an HTTP server in the same process and checks what it reports, which
 * alert it shows and which page it opens. Each test sets up a FeedServer, starts a check and lets
 * the event loop run; that one loop serves both the server's sockets and the updater, so nothing
 * may block it. Results come back by three routes: the checkFinished signal, the alerts recorded
 * by the platform object, and the addresses passed to the browser opener. init() installs the
 * platform, the installed version 0.9.1 and the opener before each test row, so rows do not see
 * each other's alerts or pages.
 */
#include "MemoryBundleInfo.h"
#include "MemoryPlatform.h"

#include "platform/BundleInfo.h"
#include "platform/UpdaterFeed.h"
#include "platform/WebBrowser.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/resource.h>

namespace {

// A one-purpose HTTP server on 127.0.0.1. Answers every request with the given status and body (Content-Length
// unless told not to), or, by mode: accepts and never answers (Silent); sends a body that never ends, as fast as the
// client takes it (Endless); sends one byte of it every 50 ms, for ever (Trickle).
class FeedServer : public QTcpServer {
public:
    enum class Mode { Answer, Silent, Endless, Trickle };

    FeedServer() {
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // them until none is left.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Counts connections, not parsed requests, so a client that connects to a Silent
                // server is counted too.
                ++requests;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so the text is gathered until the blank line
                    // that ends the headers. Silent mode records it as well and only then returns.
                    request += socket->readAll();
                    if (mode == Mode::Silent || !request.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    // Set before answering, so that further bytes on this socket cannot start a
                    // second response.
                    socket->setProperty("answered", true);
                    answer(socket);
                });
                // Frees the socket when the client leaves, not only when the server is destroyed.
                // The drip timer and the refill connection end with it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and tests can run side by side.
        // Listening starts here because url() needs the real port as soon as the object exists.
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort())); }

    // This and the next three fields are read when a request is handled, not when the server is
    // built. A test may therefore change them between two checks on one server, as oneCheckAtATime
    // does.
    int status = 200;
    QByteArray body;
    // When false, only the closing of the connection tells the client that the body is complete.
    bool declareLength = true;
    Mode mode = Mode::Answer;
    int requests = 0;
    QByteArray request;

private:
    void answer(QTcpSocket* socket) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                          " Whatever\r\nContent-Type: application/json\r\nConnection: close\r\n";
        // Endless and Trickle never declare a length, since their bodies have no end to count to.
        if (mode == Mode::Answer && declareLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket->write(head + "\r\n");
        if (mode == Mode::Answer) {
            socket->write(body);
            // Closes only after the bytes still waiting have been written, so the body is not cut
            // short.
            socket->disconnectFromHost();
        } else if (mode == Mode::Endless) {
            // A version that never ends: refilled whenever little is left to send, so the server holds little. It
            // stops (and stays open) after 32 MB, so that a client that keeps it all fails the test, not the machine.
            socket->write("{\"version\": \"1");
            // The counter is shared because connect() stores a copy of the lambda: the direct call
            // below and the later signal calls must add to the same total.
            const auto more = [socket, sent = std::make_shared<qint64>(0)] {
                while (socket->bytesToWrite() < 64 * 1024 && *sent < 32 * 1024 * 1024) {
                    socket->write(QByteArray(16 * 1024, '1'));
                    *sent += 16 * 1024;
                }
            };
            // Each write that leaves the buffer brings the next refill; the direct call after this
            // puts the first chunks in.
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        } else if (mode == Mode::Trickle) {
            socket->write("{");
            auto* drip = new QTimer(socket);
            // Spaces after the opening brace are legal JSON, so the body stays unfinished rather
            // than malformed and only the deadline can end the check.
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
        }
    }
};

// The process's peak resident memory so far, in kB.
long peakRssKb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kB. The figure never falls during the life of the process, so a
    // difference of two readings shows only growth beyond the earlier peak.
    return usage.ru_maxrss;
}

using Kind = UpdateCheckResult::Kind;
// Prepares the stand-in server (or none) and gives the feed address for the check.
using Feed = std::function<QUrl(FeedServer&)>;

} // namespace

// Lets a test data column carry a function. The macro has to stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(Feed)

class FeedUpdaterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    QList<QUrl> opened;

    // Runs one check to its end and returns what the user was told.
    Kind check(FeedUpdater& updater) {
        // The spy must exist before the check starts, since a check may finish inside
        // checkForUpdates(). In that case the signal is already recorded, and waiting for another
        // would only run out the time.
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        // The 20 seconds are far above every deadline used here. No caller expects
        // AlreadyChecking, so a missing answer fails the comparison.
        if (finished.isEmpty() && !finished.wait(20000))
            return Kind::AlreadyChecking; // no answer at all
        return finished.first().first().value<Kind>();
    }

private slots:
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(
            QVariantMap{{BundleInfo::shortVersionStringKey, QStringLiteral("0.9.1")}}));
        opened.clear();
        // Records the address instead of starting a browser, and returns true so the updater sees
        // the page as opened. The lambda holds this object, which is why cleanup() takes it out
        // again.
        WebBrowser::setOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void cleanup() {
        WebBrowser::setOpener({});
        BundleInfo::setMain(nullptr);
    }

    void answersFromTheFeed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("says");

        const QByteArray page = ", \"url\": \"https://kestova.example.org/download\"";
        // Compared as text, 0.10.0 would sort before 0.9.1 because '1' is less than '9'. As
        // numbers the second segment decides: 10 is more than 9.
        QTest::newRow("newer, compared as numbers")
            << 200 << "{\"version\": \"0.10.0\"" + page + "}" << Kind::NewerAvailable
            << QStringLiteral("Kestova 0.10.0 is available; you have 0.9.1.");
        QTest::newRow("same") << 200 << "{\"version\": \"0.9.1\"" + page + "}" << Kind::UpToDate
                              << QStringLiteral("Kestova 0.9.1 is the newest version available.");
        QTest::newRow("same with a trailing zero")
            << 200 << "{\"version\": \"0.9.1.0\"" + page + "}" << Kind::UpToDate << QStringLiteral("newest");
        // The second segment decides, 8 against 9, before 12 is compared with 1.
        QTest::newRow("older") << 200 << "{\"version\": \"0.8.12\"" + page + "}" << Kind::UpToDate
                               << QStringLiteral("newest");
        // The closing brace is missing.
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"version\": \"1.0\"") << Kind::Failed
                                        << QStringLiteral("The update feed is not valid JSON");
        QTest::newRow("array") << 200 << QByteArray("[\"1.0\"]") << Kind::Failed
                               << QStringLiteral("does not name a version");
        QTest::newRow("version a number")
            << 200 << "{\"version\": 2" + page + "}" << Kind::Failed << QStringLiteral("does not name a version");
        QTest::newRow("version with a suffix") << 200 << "{\"version\": \"1.0-beta\"" + page + "}" << Kind::Failed
                                               << QStringLiteral("does not name a version");
        // The version alone would be an update; the row shows that a file address is refused
        // before it gets to the opener.
        QTest::newRow("newer but a local file") << 200 << QByteArray("{\"version\": \"2.0\", \"url\": \"file:///etc\"}")
                                                << Kind::Failed << QStringLiteral("does not give a web page");
        QTest::newRow("newer without a page") << 200 << QByteArray("{\"version\": \"2.0\"}") << Kind::Failed
                                              << QStringLiteral("does not give a web page");
        // The body is valid JSON without a version, so a message about the status shows that the
        // status takes precedence over the content.
        QTest::newRow("HTTP 404") << 404 << QByteArray("{}") << Kind::Failed
                                  << QStringLiteral("The update server answered with HTTP status 404.");
        QTest::newRow("HTTP 500") << 500 << QByteArray() << Kind::Failed
                                  << QStringLiteral("The update server answered with HTTP status 500.");
    }
    void answersFromTheFeed() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        QFETCH(QString, says);
        FeedServer server;
        server.status = status;
        server.body = body;
        FeedUpdater updater(server.url());

        QCOMPARE(check(updater), kind);
        QCOMPARE(platform->alerts->modalAlerts.size(), 1);
        const Alert& alert = platform->alerts->modalAlerts.first();
        QVERIFY2(alert.informativeText.contains(says), qPrintable(alert.informativeText));
        QCOMPARE(alert.style, kind == Kind::Failed ? AlertStyle::Warning : AlertStyle::Informational);
        QVERIFY(server.request.startsWith("GET /feed.json HTTP/1.1\r\n"));
        // The memory alert answers with its first button: only a newer version opens anything.
        QCOMPARE(opened, kind == Kind::NewerAvailable ? QList<QUrl>{QUrl("https://kestova.example.org/download")}
                                                      : QList<QUrl>{});
    }

    void laterOpensNothing() {
        FeedServer server;
        server.body = "{\"version\": \"1.0\", \"url\": \"https://kestova.example.org/download\"}";
        FeedUpdater updater(server.url());
        // Queued before the check, because the alert takes its answer while the check runs. One
        // past the first button is the second, laterButton.
        platform->alerts->answers.push_back(Alert::firstButtonReturn + 1);
        QCOMPARE(check(updater), Kind::NewerAvailable);
        QCOMPARE(platform->alerts->modalAlerts.first().buttons,
                 (QStringList{FeedUpdater::openPageButton, FeedUpdater::laterButton}));
        QVERIFY(opened.isEmpty());
    }

    // A check that cannot find out says why, within its deadline.
    void failuresSayWhy_data() {
        // A function rather than an address, because the server does not exist yet when the rows
        // are built. It also runs after init(), so a row can replace what init() installed.
        QTest::addColumn<Feed>("feed");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("says"); // a pattern the whole informative text matches
        const QString failed = QStringLiteral("Kestova could not check for updates");
        QTest::newRow("silent server") << Feed([](FeedServer& server) {
            server.mode = FeedServer::Mode::Silent;
            return server.url();
        }) << Kind::Failed << failed << QStringLiteral("^The update server did not answer within 0\\.3 seconds\\.$");
        // The temporary server obtains a free port and gives it up when the lambda returns, so the
        // address points to a port where nothing listens.
        QTest::newRow("unreachable server") << Feed([](FeedServer&) {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(closed.serverPort()));
        }) << Kind::Failed << failed << QStringLiteral("^The update server could not be reached: .+\\.$");
        // Replaces the version from init(). The feed offers a good newer version, so the failure
        // can come only from the unknown installed one.
        QTest::newRow("installed version unknown") << Feed([](FeedServer& server) {
            BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(std::nullopt));
            server.body = "{\"version\": \"1.0\", \"url\": \"https://kestova.example.org/download\"}";
            return server.url();
        }) << Kind::Failed << failed << QStringLiteral("^The version of this copy of Kestova is unknown\\.$");
        QTest::newRow("no feed") << Feed([](FeedServer&) { return QUrl(); }) << Kind::NoFeed
                                 << QStringLiteral("This build has no update feed")
                                 << QStringLiteral(
                                        "^This copy of Kestova was built without the address of an update feed, ");
    }
    void failuresSayWhy() {
        QFETCH(Feed, feed);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QFETCH(QString, says);
        FeedServer server;
        // The 300 ms deadline is the "0.3 seconds" in the silent server's message.
        FeedUpdater updater(feed(server), 300);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(check(updater), kind);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(platform->alerts->modalAlerts.size(), 1);
        const Alert& alert = platform->alerts->modalAlerts.first();
        QCOMPARE(alert.messageText, message);
        QVERIFY2(QRegularExpression(says).match(alert.informativeText).hasMatch(), qPrintable(alert.informativeText));
        QVERIFY(opened.isEmpty());
    }

    // Whatever the server does, the check answers within its deadline, reading at most 64 KiB; long texts from the
    // feed are cut for display.
    void boundedAnswers_data() {
        QTest::addColumn<FeedServer::Mode>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("says");

        const QByteArray page = "\", \"url\": \"https://kestova.example.org/download\"}";
        // Gives "2" followed by segments - 1 times ".1", so version(3) is "2.1.1" and the length
        // is 2 * segments - 1 bytes.
        const auto version = [](int segments) {
            QByteArray v = "2";
            for (int i = 1; i < segments; ++i)
                v += ".1";
            return v;
        };
        QTest::newRow("endless body") << FeedServer::Mode::Endless << QByteArray() << false << Kind::Failed
                                      << QStringLiteral("The update feed is larger than 64 KiB.");
        // A byte comes every 50 ms, so a timeout that restarted with each byte would never fire;
        // the deadline has to cover the whole check.
        QTest::newRow("trickle") << FeedServer::Mode::Trickle << QByteArray() << false << Kind::Failed
                                 << QStringLiteral("The update server did not answer within 2 seconds.");
        QTest::newRow("huge version, length declared")
            << FeedServer::Mode::Answer << "{\"version\": \"" + version(300000) + page << true << Kind::Failed
            << QStringLiteral("The update feed is larger than 64 KiB.");
        // Without a length in the headers, the limit has to be found by counting the bytes as they
        // arrive. The version alone is 599,999 bytes.
        QTest::newRow("huge version, length not declared")
            << FeedServer::Mode::Answer << "{\"version\": \"" + version(300000) + page << false << Kind::Failed
            << QStringLiteral("The update feed is larger than 64 KiB.");
        // The version is 49,999 bytes and the whole body 50,061, under the 65,536 allowed. The
        // alert keeps its first 20 and last 19 characters around an ellipsis.
        QTest::newRow("long version within the limit")
            << FeedServer::Mode::Answer << "{\"version\": \"" + version(25000) + page << true << Kind::NewerAvailable
            << QStringLiteral("Kestova 2.1.1.1.1.1.1.1.1.1.") + QChar(0x2026) +
                   QStringLiteral("1.1.1.1.1.1.1.1.1.1 is available; you have 0.9.1.");
    }
    void boundedAnswers() {
        QFETCH(FeedServer::Mode, mode);
        QFETCH(QByteArray, body);
        QFETCH(bool, declareLength);
        QFETCH(Kind, kind);
        QFETCH(QString, says);
        FeedServer server;
        server.mode = mode;
        server.body = body;
        server.declareLength = declareLength;
        // Must stay at 2 seconds, as the trickle row expects that number in the message.
        const int deadlineMs = 2000;
        FeedUpdater updater(server.url(), deadlineMs);

        const long peakBefore = peakRssKb();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(check(updater), kind);
        const qint64 took = clock.elapsed();
        const long peakAfter = peakRssKb();
        qInfo("answered in %lld ms; peak RSS %ld kB (%+ld kB)", took, peakAfter, peakAfter - peakBefore);
        QVERIFY2(took < deadlineMs + 2000, qPrintable(QString::number(took)));
        // The limit is half of the 32 MB that the endless server offers, so a client that kept the
        // whole body would exceed it. The server's own buffers count too, as it shares the
        // process.
        QVERIFY2(peakAfter - peakBefore < 16 * 1024, qPrintable(QString::number(peakAfter - peakBefore)));
        const Alert& alert = platform->alerts->modalAlerts.first();
        QVERIFY2(alert.informativeText.startsWith(says), qPrintable(alert.informativeText));
        QVERIFY2(alert.informativeText.size() < 200, qPrintable(QString::number(alert.informativeText.size())));
        QVERIFY(!updater.isChecking());
    }

    // A second request while one runs is told so; the running check still answers, and the next one runs again.
    void oneCheckAtATime() {
        FeedServer server;
        server.mode = FeedServer::Mode::Silent;
        FeedUpdater updater(server.url(), 1000);
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(updater.isChecking());
        // The refusal is immediate: its signal and alert are checked before the event loop runs
        // again, while the first check is still open.
        updater.checkForUpdates();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<Kind>(), Kind::AlreadyChecking);
        QCOMPARE(platform->alerts->modalAlerts.size(), 1);
        QCOMPARE(platform->alerts->modalAlerts.first().messageText,
                 QStringLiteral("Kestova is already checking for updates"));
        // Waits for the first check to end by its 1000 ms deadline.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.last().first().value<Kind>(), Kind::Failed);
        // Gives a wrongly queued second check time to connect, so that the count of one means
        // something.
        QTest::qWait(50);
        QCOMPARE(server.requests, 1);
        QCOMPARE(platform->alerts->modalAlerts.size(), 2);
        QVERIFY(!updater.isChecking());

        server.mode = FeedServer::Mode::Answer;
        // No page address is needed here, since the version is not newer than the installed one.
        server.body = "{\"version\": \"0.9.1\"}";
        finished.clear();
        QCOMPARE(check(updater), Kind::UpToDate);
        QCOMPARE(server.requests, 2);
    }
};

QTEST_MAIN(FeedUpdaterTest)
#include "tst_updater.moc"
