/*
 * Runs the application's launch on an in-memory platform and checks what it leaves behind: stored
 * defaults, the permission request, the analytics start and the list of cards. A test first
 * prepares defaults, volumes or platform answers, then calls makeApp and
 * applicationDidFinishLaunching, because the launch acts on what it finds at that moment. Defaults
 * live in the platform and not in the app, so a test can drop the app and launch again to see what
 * was kept. Card files are real files under /run/media, since CardFile reads from disk; cleanup
 * removes them.
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "StdoutCapture.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "platform/Application.h"
#include "platform/SystemVersion.h"
#include "platform/VolumesFolder.h"
#include "volumes/CardFile.h"

#include <BuildSettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Notes what the launch had done by the time the analytics client was started.
class LaunchOrderAnalytics : public MemoryAnalytics {
public:
    // May stay empty; start checks it first, because calling an empty std::function throws.
    std::function<void()> onStart;
    // The hook runs before the base class records the call, so it sees the state just before the
    // start.
    void start(const QString& secret, const QStringList& services) override {
        if (onStart)
            onStart();
        MemoryAnalytics::start(secret, services);
    }
};

// Spelled out here, so a changed key in the application makes these tests fail.
const QString kAutoRename = QStringLiteral("autoRenameSelected");

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // Declared after platform, so it is destroyed first even without cleanup.
    std::unique_ptr<AppDelegate> app;
    QString mediaFolder; // a volumes folder of our own: /run/media/<test user>
    bool madeRunMedia = false;

    // Application gets a plain pointer while the test keeps ownership, so the app must stay alive
    // as long as the delegate is in use.
    void makeApp() {
        app = std::make_unique<AppDelegate>();
        Application::setDelegate(app.get());
    }
    // A volume in the volumes folder, listed by the workspace as mounted before the launch.
    QString mountedAtLaunch(const QString& name, const QString& serial) {
        const QString path = mediaFolder + QLatin1Char('/') + name;
        // mkpath also creates the missing parents, /run/media included where rights allow. A
        // failure gives an empty path, which the caller turns into a skipped test.
        if (!QDir().mkpath(path + QStringLiteral("/MISC")))
            return {};
        QFile f(path + QLatin1Char('/') + CardFile::relativePath);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // The serial goes into the JSON unescaped, so it must hold no quotes or backslashes. The
        // buffered bytes reach the disk when f is destroyed at the return, before the launch reads
        // them.
        f.write(QStringLiteral(R"({"camera serial number":"%1"})").arg(serial).toUtf8());
        platform->workspace->addVolume(path);
        return path;
    }
    // The camera list as an earlier run left it in the defaults.
    void storeCameraList(const QByteArray& json) {
        // Put straight into the values, so it does not show up in writes; the tests count on that
        // to tell the application's own writes apart.
        platform->defaults->values.insert(KnownCamerasRepository::cameraListKey, json);
    }

private slots:
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        // The process id keeps test runs going on at the same time out of each other's folder.
        const QString user = QStringLiteral("kestova-test-%1").arg(QCoreApplication::applicationPid());
        VolumesFolder::setShared(std::make_shared<VolumesFolder>(user));
        mediaFolder = QStringLiteral("/run/media/") + user;
        // Noted before any test creates the folder, so cleanup removes it only if this test
        // brought it into being.
        madeRunMedia = !QFileInfo::exists(QStringLiteral("/run/media"));
    }
    void cleanup() {
        // The app goes while the platform it was launched on still exists.
        app.reset();
        platform.reset();
        QDir(mediaFolder).removeRecursively();
        // rmdir takes empty folders only, so a folder someone else made there in the meantime
        // survives.
        if (madeRunMedia)
            QDir().rmdir(QStringLiteral("/run/media"));
    }

    void firstLaunch_writesOptionFalse() {
        makeApp();
        QVERIFY(!app->autoRenameSelected);
        app->applicationDidFinishLaunching();
        QVERIFY(!app->autoRenameSelected);
        QVERIFY(app->knownCamerasRepository->knownCameraList.isEmpty());
        // A missing key would give an invalid QVariant, which does not equal QVariant(false), so
        // this proves that the value was written.
        QCOMPARE(platform->defaults->values.value(kAutoRename), QVariant(false));
        // Of the two keys only the option is written.
        QCOMPARE(platform->defaults->writes, QStringList{kAutoRename});
    }

    // From the end of the launch every change of the registry is stored, with no Settings window; the next launch
    // reads it back.
    void registryChangesAreStoredWithoutAWindow_data() {
        // stored is compared byte for byte, so the order of members and the lack of spaces count.
        // serials is the order in which the next launch must load the cameras.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("letter typed into a notification")
            << "reply"
            << QByteArray(R"([{"cameraLetter":"B","cameraSerial":"C2"},{"cameraLetter":"A","cameraSerial":"C1"},)"
                          R"({"cameraLetter":"Z","cameraSerial":"NEW"}])")
            << QStringList{"C2", "C1", "NEW"};
        QTest::newRow("added") << "add"
                               << QByteArray(R"([{"cameraLetter":"B","cameraSerial":"C2"},)"
                                             R"({"cameraLetter":"A","cameraSerial":"C1"},)"
                                             R"({"cameraLetter":"C","cameraSerial":"ADDED"}])")
                               << QStringList{"C2", "C1", "ADDED"};
        QTest::newRow("removed") << "remove" << QByteArray(R"([{"cameraLetter":"A","cameraSerial":"C1"}])")
                                 << QStringList{"C1"};
        QTest::newRow("sorted") << "sort"
                                << QByteArray(R"([{"cameraLetter":"A","cameraSerial":"C1"},)"
                                              R"({"cameraLetter":"B","cameraSerial":"C2"}])")
                                << QStringList{"C1", "C2"};
    }
    void registryChangesAreStoredWithoutAWindow() {
        QFETCH(QString, change);
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, serials);
        // C2 stands before C1, so the sorted row has something to change, and new cameras are seen
        // to go to the end.
        storeCameraList(R"([{"cameraLetter":"B","cameraSerial":"C2"},{"cameraLetter":"A","cameraSerial":"C1"}])");
        makeApp();
        app->applicationDidFinishLaunching();
        QVERIFY(!platform->defaults->writes.contains(KnownCamerasRepository::cameraListKey)); // the launch writes none
        KnownCamerasRepository& registry = *app->knownCamerasRepository;
        if (change == "reply") {
            NotificationManager& manager = *app->notificationManager;
            manager.displayUnknownCardNotification(makeGoPro("NEW", std::nullopt, mediaFolder + "/CARD"));
            QCOMPARE(platform->userNotifications->requests.size(), 1);
            QCOMPARE(platform->userNotifications->respond(platform->userNotifications->requests.last(), "assign",
                                                          QStringLiteral("Z")),
                     1);
        } else if (change == "add") {
            registry.addCamera(makeGoPro("ADDED", QStringLiteral("C"), std::nullopt));
        } else if (change == "remove") {
            // The record to remove carries no letter, although the stored C2 has B: the serial is
            // enough to find it.
            registry.removeCameras({makeGoPro("C2", std::nullopt, std::nullopt)});
        } else {
            registry.sortCameras(SortDescriptor{QStringLiteral("serial"), true});
        }
        QCOMPARE(platform->defaults->values.value(KnownCamerasRepository::cameraListKey), QVariant(stored));
        // The launch wrote none, so a count of 1 means one write for the change, not one per
        // camera or per event.
        QCOMPARE(platform->defaults->writes.count(KnownCamerasRepository::cameraListKey), 1);

        // Dropped before makeApp, which would otherwise build the new app while the old one is
        // still alive. The platform stays, and with it the stored list.
        app.reset();
        makeApp();
        app->applicationDidFinishLaunching();
        QStringList loaded;
        for (const GoProRef& camera : app->knownCamerasRepository->knownCameraList)
            loaded.append(camera->cameraSerial);
        QCOMPARE(loaded, serials);
    }

    void storedOption_readAndWrittenBack_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        // QVariant's own toBool would turn this text into true; the launch must accept a real
        // boolean and nothing else.
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false;
    }
    void storedOption_readAndWrittenBack() {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        platform->defaults->values.insert(kAutoRename, stored);
        makeApp();
        app->applicationDidFinishLaunching();
        QCOMPARE(app->autoRenameSelected, expected);
        // The launch writes back the value it settled on, so the text "true" is replaced by a
        // boolean false.
        QCOMPARE(platform->defaults->values.value(kAutoRename), QVariant(expected));
    }

    void permission_data() {
        QTest::addColumn<bool>("newerBackEnd");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("printed");
        // A named optional, because a cell must have exactly its column's type; a bare
        // std::nullopt would not match.
        const std::optional<QString> none;
        QTest::newRow("granted") << true << true << none << QStringList{"Notification permission granted"};
        QTest::newRow("refused with an error")
            << true << false << std::optional<QString>(QStringLiteral("Notifications are not allowed."))
            << QStringList{"Notifications are not allowed."};
        QTest::newRow("refused without an error") << true << false << none << QStringList{};
        // grant is true here, so a request made by mistake would print the granted line and fail
        // the row.
        QTest::newRow("older back end asks nothing") << false << true << none << QStringList{};
    }
    void permission() {
        QFETCH(bool, newerBackEnd);
        QFETCH(bool, grant);
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, printed);
        SystemVersion::setSupportsUserNotifications(newerBackEnd);
        platform->userNotifications->grant = grant;
        platform->userNotifications->grantError = error;
        makeApp();
        // Capturing starts after makeApp, so the comparison covers the launch's output alone.
        StdoutCapture out;
        app->applicationDidFinishLaunching();
        QCOMPARE(out.lines(), printed);
        if (newerBackEnd) {
            QCOMPARE(platform->userNotifications->authorizationRequests.size(), 1);
            QCOMPARE(platform->userNotifications->authorizationRequests[0].toInt(), 7); // alert, sound, badge
        } else {
            QVERIFY(platform->userNotifications->authorizationRequests.isEmpty());
        }
    }

    void analytics_startedLastWithBothServices() {
        auto analytics = std::make_shared<LaunchOrderAnalytics>();
        // The client must be in place before the launch, which starts whichever one is shared at
        // that time.
        Analytics::setShared(analytics);
        bool optionWritten = false;
        // The -1 tells a hook that did not run from one that ran before any request was made,
        // which would give 0.
        qsizetype permissionRequests = -1;
        // The locals are captured by reference, so the launch has to run inside this function.
        analytics->onStart = [&] {
            optionWritten = platform->defaults->writes.contains(kAutoRename);
            permissionRequests = platform->userNotifications->authorizationRequests.size();
        };
        makeApp();
        app->applicationDidFinishLaunching();
        QCOMPARE(analytics->startedWith.size(), 1);
        QCOMPARE(analytics->startedWith[0].first, QStringLiteral(KESTOVA_APP_SECRET));
        QCOMPARE(analytics->startedWith[0].second,
                 (QStringList{QStringLiteral("Analytics"), QStringLiteral("Crashes")}));
        QVERIFY(optionWritten);
        QCOMPARE(permissionRequests, 1);
    }

    // Cameras are loaded before the scan, which shows nothing and never renames, even with the option stored on.
    void launchScan_listsCardsQuietly() {
        storeCameraList(R"([{"cameraLetter":"A","cameraSerial":"C3"}])");
        platform->defaults->values.insert(kAutoRename, true);
        // The cards are checked by position below, so the order of these two calls matters.
        const QString known = mountedAtLaunch(QStringLiteral("Untitled"), QStringLiteral("C3"));
        const QString unknown = mountedAtLaunch(QStringLiteral("OTHER"), QStringLiteral("X9"));
        if (known.isEmpty() || unknown.isEmpty())
            QSKIP("cannot make a volumes folder under /run/media");
        // The root is mounted but lies outside the volumes folder; the count of two cards shows
        // that the scan left it out.
        platform->workspace->addVolume(QStringLiteral("/"));
        makeApp();
        // Recording starts before the launch, so the order of names proves that the cameras were
        // loaded before the first card was listed.
        EventRecorder events({Events::knownCamerasChanged, Events::volumeConnected});
        app->applicationDidFinishLaunching();

        QCOMPARE(events.names(),
                 (QStringList{Events::knownCamerasChanged, Events::volumeConnected, Events::volumeConnected}));
        const GoProList& cards = app->connectedVolumes->connectedVolumesList;
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->cameraLetter, QStringLiteral("A"));
        QCOMPARE(cards[0]->volumePath, known);
        QCOMPARE(cards[1]->cameraLetter, std::nullopt);
        QVERIFY(platform->userNotifications->requests.isEmpty());
        // Card C3 has a registered letter and the stored option is on, so a scan that already used
        // the option would have renamed it.
        QVERIFY(platform->workspace->renames.isEmpty());
        QCOMPARE(app->knownCamerasRepository->knownCameraList[0]->volumePath, known);
        QVERIFY(app->autoRenameSelected);

        // The option is on from now: the next mount of the card gives the volume its name.
        platform->workspace->unmount(known);
        // The folder and its card file are still on disk, so the same serial is read again, this
        // time through the mount notification.
        platform->workspace->mount(known);
        QCOMPARE(platform->workspace->renames.size(), 1);
        // "GoPro_" and the letter A, upper-cased; no other volume has that name, so no number is
        // added.
        QCOMPARE(platform->workspace->renames[0].second, QStringLiteral("GOPRO_A"));
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
