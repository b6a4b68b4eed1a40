#include "MemoryBundleInfo.h"
#include "MemoryPlatform.h"

#include "platform/BundleInfo.h"
#include "platform/UpdaterFeed.h"
#include "platform/WebBrowser.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A one-purpose HTTP server on 127.0.0.1: answers every request with the given status and body, or, when silent,
// accepts the connection and never answers.
class FeedServer : public QTcpServer {
public:
    FeedServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++requests;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (silent || !request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                  " Whatever\r\n"
                                  "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort())); }

    int status = 200;
    QByteArray body;
    bool silent = false;
    int requests = 0;
    QByteArray request;
};

using Kind = UpdateCheckResult::Kind;

} // namespace

class FeedUpdaterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    QList<QUrl> opened;

    // Runs one check to its end and returns what the user was told.
    Kind check(FeedUpdater& updater) {
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        if (finished.isEmpty() && !finished.wait(5000))
            return Kind::Failed;
        return finished.first().first().value<Kind>();
    }

private slots:
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(
            QVariantMap{{BundleInfo::shortVersionStringKey, QStringLiteral("0.9.1")}}));
        opened.clear();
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
        QTest::newRow("newer, compared as numbers")
            << 200 << "{\"version\": \"0.10.0\"" + page + "}" << Kind::NewerAvailable
            << QStringLiteral("Kestova 0.10.0 is available; you have 0.9.1.");
        QTest::newRow("same") << 200 << "{\"version\": \"0.9.1\"" + page + "}" << Kind::UpToDate
                              << QStringLiteral("Kestova 0.9.1 is the newest version available.");
        QTest::newRow("same with a trailing zero")
            << 200 << "{\"version\": \"0.9.1.0\"" + page + "}" << Kind::UpToDate << QStringLiteral("newest");
        QTest::newRow("older") << 200 << "{\"version\": \"0.8.12\"" + page + "}" << Kind::UpToDate
                               << QStringLiteral("newest");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"version\": \"1.0\"") << Kind::Failed
                                        << QStringLiteral("The update feed is not valid JSON");
        QTest::newRow("array") << 200 << QByteArray("[\"1.0\"]") << Kind::Failed
                               << QStringLiteral("does not name a version");
        QTest::newRow("version a number")
            << 200 << "{\"version\": 2" + page + "}" << Kind::Failed << QStringLiteral("does not name a version");
        QTest::newRow("version with a suffix") << 200 << "{\"version\": \"1.0-beta\"" + page + "}" << Kind::Failed
                                               << QStringLiteral("does not name a version");
        QTest::newRow("newer but a local file") << 200 << QByteArray("{\"version\": \"2.0\", \"url\": \"file:///etc\"}")
                                                << Kind::Failed << QStringLiteral("does not give a web page");
        QTest::newRow("newer without a page") << 200 << QByteArray("{\"version\": \"2.0\"}") << Kind::Failed
                                              << QStringLiteral("does not give a web page");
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
        platform->alerts->answers.push_back(Alert::firstButtonReturn + 1);
        QCOMPARE(check(updater), Kind::NewerAvailable);
        QCOMPARE(platform->alerts->modalAlerts.first().buttons,
                 (QStringList{FeedUpdater::openPageButton, FeedUpdater::laterButton}));
        QVERIFY(opened.isEmpty());
    }

    void silentServerTimesOut() {
        FeedServer server;
        server.silent = true;
        FeedUpdater updater(server.url(), 300);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(check(updater), Kind::Failed);
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(platform->alerts->modalAlerts.first().informativeText,
                 QStringLiteral("The update server did not answer within 0.3 seconds."));
    }

    void unreachableServerFails() {
        quint16 port;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        FeedUpdater updater(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port)));
        QCOMPARE(check(updater), Kind::Failed);
        QVERIFY(platform->alerts->modalAlerts.first().informativeText.startsWith(
            QStringLiteral("The update server could not be reached: ")));
    }

    void unknownInstalledVersionFails() {
        BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(std::nullopt));
        FeedServer server;
        server.body = "{\"version\": \"1.0\", \"url\": \"https://kestova.example.org/download\"}";
        FeedUpdater updater(server.url());
        QCOMPARE(check(updater), Kind::Failed);
        QCOMPARE(platform->alerts->modalAlerts.first().informativeText,
                 QStringLiteral("The version of this copy of Kestova is unknown."));
    }

    void withoutAFeedUpdatesComeFromThePackage() {
        FeedUpdater updater{QUrl()};
        QCOMPARE(check(updater), Kind::FromPackage);
        QCOMPARE(platform->alerts->modalAlerts.first().messageText,
                 QStringLiteral("Updates come from the installed package"));
    }

    void oneCheckAtATime() {
        FeedServer server;
        server.body = "{\"version\": \"0.9.1\"}";
        FeedUpdater updater(server.url());
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        updater.checkForUpdates();
        updater.checkForUpdates();
        QVERIFY(finished.wait(5000));
        QTest::qWait(50);
        QCOMPARE(server.requests, 1);
        QCOMPARE(platform->alerts->modalAlerts.size(), 1);
        QVERIFY(!updater.isChecking());
        QCOMPARE(check(updater), Kind::UpToDate); // and the next check runs again
    }
};

QTEST_MAIN(FeedUpdaterTest)
#include "tst_updater.moc"
