/*
 * Checks NotificationManager against an in-memory platform that records what would be shown and
 * lets a test play the user's answer. The manager serves two back ends, a newer request-based
 * centre and an older one, and the version switch at construction decides which of them it becomes
 * delegate of. Card events go in through the display methods, and the tests read the recorded
 * requests, delivered notifications and alerts. For unknown cards the path continues: a typed
 * letter comes back through the delegate, and its effect shows in the shared repository, the
 * posted events or an error alert.
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "platform/SystemVersion.h"
#include "platform/VolumesFolder.h"

#include <QtTest>

using OptText = std::optional<QString>;
// Qt Test stores table columns as QVariant, so the optional type must be known to the meta-type
// system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(OptText)

class TstNotificationManager : public QObject {
    Q_OBJECT
    std::unique_ptr<MemoryPlatform> platform;
    // Shared with the manager, so a test can seed cameras before a reply and read the outcome
    // afterwards.
    std::shared_ptr<KnownCamerasRepository> repo;
    std::unique_ptr<NotificationManager> manager;

    // The old manager goes first, so that its destructor runs before the switch changes. The
    // switch must be set before the new one is built, because the constructor picks the centre to
    // attach to.
    void makeManager(bool newer) {
        manager.reset();
        SystemVersion::setSupportsUserNotifications(newer);
        manager = std::make_unique<NotificationManager>(repo);
    }
    // Shows an unknown card and returns the resulting request, for tests that need a genuine one
    // to answer. The path must lie in the volumes folder, otherwise nothing would be recorded and
    // last() would have no element to return.
    NotificationRequest unknownCardRequest(const QString& serial) {
        manager->displayUnknownCardNotification(makeGoPro(serial, std::nullopt, "/Volumes/Untitled"));
        return platform->userNotifications->requests.last();
    }
    UserNotification legacyUnknownCard(const QString& serial) {
        manager->displayLegacyUnknownCardNotification(makeGoPro(serial, std::nullopt, "/Volumes/Untitled"));
        return platform->legacyNotifications->delivered.last();
    }

private slots:
    void init() {
        // The previous manager must go before the platform it is attached to is replaced, since
        // its destructor still clears the delegate there.
        manager.reset();
        platform = std::make_unique<MemoryPlatform>();
        repo = std::make_shared<KnownCamerasRepository>();
        makeManager(true);
    }
    // Destroys the manager while its platform still exists; the platform itself stays until the
    // next init.
    void cleanup() { manager.reset(); }

    void becomesDelegateOfTheMatchingCentreOnly() {
        QCOMPARE(platform->userNotifications->delegate(), static_cast<UserNotificationCenterDelegate*>(manager.get()));
        // The centre that does not match the version is left without a delegate, so answers cannot
        // arrive twice.
        QCOMPARE(platform->legacyNotifications->delegate(), nullptr);
        makeManager(false);
        QCOMPARE(platform->legacyNotifications->delegate(),
                 static_cast<LegacyUserNotificationCenterDelegate*>(manager.get()));
        manager.reset();
        QCOMPARE(platform->legacyNotifications->delegate(), nullptr); // no dangling delegate
    }

    void registeredCard_data() {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<OptText>("letter");
        QTest::addColumn<OptText>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("body");
        QTest::newRow("inserted") << false << OptText("A") << OptText("/Volumes/GOPRO_A") << "GoPro Card Inserted"
                                  << "Camera Letter: A"
                                  << "Volume Path: /Volumes/GOPRO_A";
        QTest::newRow("removed") << true << OptText("B") << OptText("/Volumes/GOPRO_B") << "GoPro Card Removed"
                                 << "Camera Letter: B"
                                 << "Volume Path: /Volumes/GOPRO_B";
        // A missing letter is spelled out as "Error" in the subtitle, whereas a missing path, in
        // the last row, leaves the body empty.
        QTest::newRow("no letter") << false << OptText() << OptText("/x") << "GoPro Card Inserted"
                                   << "Camera Letter: Error"
                                   << "Volume Path: /x";
        QTest::newRow("no path: no body") << true << OptText("A") << OptText() << "GoPro Card Removed"
                                          << "Camera Letter: A"
                                          << "";
    }
    // Sends one card through both back ends and expects the same three texts from each; what the
    // newer one calls body is informativeText in the older one. The display methods can be called
    // directly, whichever centre the manager is delegate of.
    void registeredCard() {
        QFETCH(bool, removed);
        QFETCH(OptText, letter);
        QFETCH(OptText, path);
        const GoProRef card = makeGoPro("S1", letter, path);

        removed ? manager->displayCardRemovedNotification(card) : manager->displayCardInsertedNotification(card);
        QCOMPARE(platform->userNotifications->requests.size(), 1);
        const NotificationRequest r = platform->userNotifications->requests[0];
        QTEST(r.content.title, "title");
        QTEST(r.content.subtitle, "subtitle");
        QTEST(r.content.body, "body");
        QVERIFY(r.content.defaultSound);
        QVERIFY(r.content.categoryIdentifier.isEmpty());
        QVERIFY(r.content.userInfo.isEmpty());
        QCOMPARE(r.content.deviceEvent, removed ? DeviceEvent::Removed : DeviceEvent::Added);
        // fromString gives a null QUuid for text that is not one, so this requires a well-formed
        // identifier without knowing its value.
        QVERIFY(!QUuid::fromString(r.identifier).isNull());
        // Cards with a known registration offer no answer, so no category with actions may be
        // registered for them.
        QVERIFY(platform->userNotifications->categorySets.isEmpty());

        removed ? manager->displayLegacyCardRemovedNotification(card)
                : manager->displayLegacyCardInsertedNotification(card);
        QCOMPARE(platform->legacyNotifications->delivered.size(), 1);
        const UserNotification n = platform->legacyNotifications->delivered[0];
        QTEST(n.title, "title");
        QTEST(n.subtitle, "subtitle");
        QTEST(n.informativeText, "body");
        // Buttons would invite an answer, and without userInfo there would be no serial to assign
        // a letter to.
        QVERIFY(!n.hasActionButton);
        QVERIFY(!n.hasReplyButton);
        QVERIFY(!n.userInfo);
        QCOMPARE(n.deviceEvent, removed ? DeviceEvent::Removed : DeviceEvent::Added);
    }

    // The volume name is what follows the volumes folder at the start of the path. A card
    // elsewhere, or without a path, produces no notification.
    void unknownCard_data() {
        QTest::addColumn<OptText>("path");
        QTest::addColumn<OptText>("text"); // absent: nothing shown
        QTest::newRow("plain") << OptText("/Volumes/GOPRO_A") << OptText("No assigned letter for GOPRO_A");
        // Only the leading folder is cut: "/Volumes/A/Volumes/B" becomes "A/Volumes/B", not "AB"
        // or "B".
        QTest::newRow("two occurrences") << OptText("/Volumes/A/Volumes/B")
                                         << OptText("No assigned letter for A/Volumes/B");
        // The folder alone still counts as a match and leaves an empty name, so the text ends in a
        // space.
        QTest::newRow("ends with Volumes/") << OptText("/Volumes/") << OptText("No assigned letter for ");
        QTest::newRow("elsewhere") << OptText("/Users/x/card") << OptText();
        QTest::newRow("lower case") << OptText("/volumes/A") << OptText();
        QTest::newRow("no path") << OptText() << OptText();
    }
    void unknownCard() {
        QFETCH(OptText, path);
        QFETCH(OptText, text);
        const GoProRef card = makeGoPro("SER1", std::nullopt, path);
        manager->displayUnknownCardNotification(card);
        manager->displayLegacyUnknownCardNotification(card);
        if (!text) {
            // Neither the notification nor its category may be registered when the path is
            // refused.
            QVERIFY(platform->userNotifications->requests.isEmpty());
            QVERIFY(platform->userNotifications->categorySets.isEmpty());
            QVERIFY(platform->legacyNotifications->delivered.isEmpty());
            return;
        }
        // This payload travels with the notification and is what a later reply is read from: the
        // type marks it as answerable and the serial names the camera. The full path is kept, not
        // the shortened name.
        const QVariantMap payload{{"type", "noMapping"}, {"serial", "SER1"}, {"volumePath", *path}};

        // value(0) yields a default request when the list is empty, so a missing notification
        // fails the comparisons below instead of breaking the index access.
        const NotificationRequest r = platform->userNotifications->requests.value(0);
        QCOMPARE(r.content.title, QString("GoPro Card Inserted"));
        QCOMPARE(r.content.subtitle, *text);
        // The newer back end puts the message in the subtitle and leaves the body empty; the older
        // one does the reverse with informativeText and subtitle.
        QVERIFY(r.content.body.isEmpty());
        // Must equal the identifier of the category registered below, since that link is what
        // attaches the text input to the notification.
        QCOMPARE(r.content.categoryIdentifier, QString("unknownCardInserted"));
        QCOMPARE(r.content.userInfo, payload);
        QVERIFY(r.content.defaultSound);
        QCOMPARE(r.content.deviceEvent, DeviceEvent::Added);
        QCOMPARE(platform->userNotifications->categorySets.size(), 1);
        const QList<NotificationCategory> categories = platform->userNotifications->categorySets[0];
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories[0].identifier, QString("unknownCardInserted"));
        QCOMPARE(categories[0].actions.size(), 1);
        const TextInputNotificationAction a = categories[0].actions[0];
        QCOMPARE(a.identifier, QString("assign"));
        QCOMPARE(a.title, QString("Assign"));
        QCOMPARE(a.textInputButtonTitle, QString("Assign"));
        QCOMPARE(a.textInputPlaceholder, QString("Enter letter assignment for this camera"));
        QVERIFY(a.foreground);

        const UserNotification n = platform->legacyNotifications->delivered.value(0);
        QCOMPARE(n.title, QString("GoPro Card Inserted"));
        QCOMPARE(n.informativeText, *text);
        QVERIFY(n.subtitle.isEmpty());
        QCOMPARE(n.userInfo, std::optional<QVariantMap>(payload));
        QVERIFY(n.hasReplyButton);
        QCOMPARE(n.actionButtonTitle, QString("Assign"));
        QCOMPARE(n.responsePlaceholder, QString("Enter letter assignment for this camera"));
        QCOMPARE(n.deviceEvent, DeviceEvent::Added);
    }

    void linuxVolumesFolderGivesTheVolumeName() {
        // Replaces the shared folder, so names are now taken relative to /media/alice. The first
        // card gives "My Card" with its space intact; the second lies outside and adds no request.
        VolumesFolder::setShared(std::make_shared<VolumesFolder>("alice"));
        manager->displayUnknownCardNotification(makeGoPro("S", std::nullopt, "/media/alice/My Card"));
        manager->displayUnknownCardNotification(makeGoPro("S", std::nullopt, "/home/alice/card"));
        QCOMPARE(platform->userNotifications->requests.size(), 1);
        QCOMPARE(platform->userNotifications->requests[0].content.subtitle, QString("No assigned letter for My Card"));
    }

    void everyRequestIsNew() {
        const NotificationRequest first = unknownCardRequest("S1");
        const NotificationRequest second = unknownCardRequest("S2");
        // The identifiers must differ, because a request that reuses one would replace the earlier
        // notification instead of standing beside it.
        QVERIFY(first.identifier != second.identifier);
        QCOMPARE(platform->userNotifications->categorySets.size(), 2);
        // Showing a second card registers the category again, but the set still holds one entry
        // and does not grow.
        QCOMPARE(platform->userNotifications->categorySets[1].size(), 1);
    }

    // The typed letter is checked alike on both back ends: on Linux the older one serves most desktops.
    void reply_data() {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("answer"); // newer: the action identifier; older: "reply", "click" or "button"
        QTest::addColumn<OptText>("typed");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("alerts");
        for (const bool newer : {true, false}) {
            const char* backEnd = newer ? "newer" : "older";
            const QString reply = newer ? QStringLiteral("assign") : QStringLiteral("reply");
            QTest::addRow("%s, letter", backEnd) << newer << reply << OptText("B") << true << false;
            QTest::addRow("%s, letter in use", backEnd) << newer << reply << OptText("A") << false << true;
            // Letters are compared exactly: with "A" taken, both "a" and " A" are free and get
            // registered as typed, without trimming or change of case.
            QTest::addRow("%s, other case is another letter", backEnd)
                << newer << reply << OptText("a") << true << false;
            QTest::addRow("%s, space then A", backEnd) << newer << reply << OptText(" A") << true << false;
            // An empty answer is dropped silently: no registration, and no alert either.
            QTest::addRow("%s, empty", backEnd) << newer << reply << OptText("") << false << false;
        }
        QTest::newRow("newer, click on the notification")
            << true << NotificationResponse::defaultActionIdentifier << OptText() << false << false;
        QTest::newRow("newer, assign without text input") << true << "assign" << OptText() << false << false;
        QTest::newRow("older, reply without response") << false << "reply" << OptText() << false << false;
        QTest::newRow("older, click on the notification") << false << "click" << OptText() << false << false;
        // A letter is supplied here, yet nothing is registered, because the older back end accepts
        // it from a reply and not from the action button.
        QTest::newRow("older, action button") << false << "button" << OptText("B") << false << false;
    }
    // Plays one answer from display to outcome. The repository starts with two cameras, an unknown
    // card for "NEW" is shown, and respond then delivers the answer through the chosen back end.
    // The checks after it are shared, so both back ends must give the same events, repository
    // content and alerts.
    void reply() {
        QFETCH(bool, newer);
        QFETCH(QString, answer);
        QFETCH(OptText, typed);
        QFETCH(bool, registers);
        QFETCH(bool, alerts);
        makeManager(newer);
        // A camera without a letter must neither match the typed letter nor end the search before
        // the one holding "A" is reached.
        repo->knownCameraList.append(makeGoPro("NOLETTER", std::nullopt, std::nullopt)); // passed over
        repo->knownCameraList.append(makeGoPro("OTHER", "A", std::nullopt));
        // Stays at -1 unless an alert opens, so the check for 0 at the end cannot pass by
        // accident.
        int completionsAfterAlert = -1;
        int completions = 0;
        // Runs while the modal alert is up and notes how many completions have happened by then.
        platform->alerts->onModal = [&](const Alert&) { completionsAfterAlert = completions; };
        std::function<void()> respond;
        if (newer) {
            const NotificationRequest request = unknownCardRequest("NEW");
            // The request is captured by value because it is local to this branch and respond runs
            // after the branch has ended. The fetched values and the counter outlive the call and
            // are captured by reference.
            respond = [&, request] {
                manager->didReceiveNotificationResponse(NotificationResponse{answer, request, typed},
                                                        [&] { ++completions; });
            };
        } else {
            const UserNotification n = legacyUnknownCard("NEW");
            // The manager was asked once whether to present the notification and said yes.
            QCOMPARE(platform->legacyNotifications->presented, QList<bool>({true}));
            const ActivationType activation = answer == "reply"   ? ActivationType::Replied
                                              : answer == "click" ? ActivationType::ContentsClicked
                                                                  : ActivationType::ActionButtonClicked;
            respond = [&, n, activation] { platform->legacyNotifications->activate(n, activation, typed); };
        }
        // Created after the card has been shown and just before the answer, so that it records
        // what the reply causes and nothing from the setup.
        EventRecorder events({Events::knownCamerasChanged, Events::letterAssignedToMountedVolume});
        respond();

        // The newer interface passes a completion handler that must be called exactly once, even
        // for ignored or refused answers. The older one has none, so its count stays 0.
        QCOMPARE(completions, newer ? 1 : 0);
        // The order matters too: the change of the camera list is announced before the letter
        // assignment.
        QCOMPARE(events.names(), registers
                                     ? QStringList({Events::knownCamerasChanged, Events::letterAssignedToMountedVolume})
                                     : QStringList());
        // Two seeded cameras, plus the new one if the answer was accepted.
        QCOMPARE(repo->knownCameraList.size(), registers ? 3 : 2);
        if (registers) {
            const GoProRef added = repo->knownCameraList.last();
            QCOMPARE(added->cameraSerial, QString("NEW"));
            QCOMPARE(added->cameraLetter, typed);
            // The stored entry records serial and letter only; the path "/Volumes/Untitled" of the
            // card that prompted it is not carried over.
            QCOMPARE(added->volumePath, std::nullopt);
        }
        QCOMPARE(platform->alerts->modalAlerts.size(), alerts ? 1 : 0);
        if (alerts) {
            const Alert a = platform->alerts->modalAlerts[0];
            QCOMPARE(a.messageText, QString("Could not add letter assignment."));
            QCOMPARE(a.informativeText, QString("Camera letter already in use."));
            QCOMPARE(a.style, AlertStyle::Critical);
            QCOMPARE(a.buttons, QStringList({"OK"}));
            QCOMPARE(completionsAfterAlert, 0); // the newer back end finishes only after the alert was dismissed
        }
    }

    // Varies the payload while the answer stays a valid letter, so the payload alone decides. The
    // type must be the text "noMapping" and the serial must be text; a number in either place is
    // refused, not converted. The path is not needed.
    void newerReplyNeedsTheNoMappingPayload_data() {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("registers");
        QTest::newRow("complete") << QVariantMap{{"type", "noMapping"}, {"serial", "S"}} << true;
        QTest::newRow("no type") << QVariantMap{{"serial", "S"}} << false;
        QTest::newRow("other type") << QVariantMap{{"type", "mapping"}, {"serial", "S"}} << false;
        QTest::newRow("type not text") << QVariantMap{{"type", 1}, {"serial", "S"}} << false;
        QTest::newRow("serial not text") << QVariantMap{{"type", "noMapping"}, {"serial", 5}} << false;
        QTest::newRow("no serial") << QVariantMap{{"type", "noMapping"}} << false;
    }
    void newerReplyNeedsTheNoMappingPayload() {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, registers);
        NotificationRequest request;
        request.content.userInfo = payload;
        // The expected 1 holds for every row: a refused payload must still be answered with one
        // completion.
        QCOMPARE(platform->userNotifications->respond(request, "assign", QString("Z")), 1);
        QCOMPARE(repo->knownCameraList.size(), registers ? 1 : 0);
    }

    // Covers notifications that this manager did not create. The first reply carries no userInfo
    // at all, the second has the right type but no serial; both must leave the repository
    // untouched.
    void olderReplyIgnoresForeignNotifications() {
        makeManager(false);
        UserNotification foreign;
        platform->legacyNotifications->activate(foreign, ActivationType::Replied, QString("A"));
        foreign.userInfo = QVariantMap{{"type", "noMapping"}};
        platform->legacyNotifications->activate(foreign, ActivationType::Replied, QString("A"));
        QVERIFY(repo->knownCameraList.isEmpty());
    }

    void presentsWithoutSound() {
        int calls = 0;
        PresentationOptions options;
        // The callback has to run before the call returns, since its results are compared straight
        // afterwards.
        manager->willPresentNotification(NotificationRequest{}, [&](PresentationOptions o) {
            ++calls;
            options = o;
        });
        QCOMPARE(calls, 1);
        // Compares the whole flag set, so an added sound option would fail here even though the
        // request itself asks for the default sound.
        QCOMPARE(options, PresentationOptions(PresentationOption::Alert));
        QVERIFY(manager->shouldPresentNotification(UserNotification{}));
    }
};

// Unlike the appless variant, this creates an application object before the tests run.
QTEST_MAIN(TstNotificationManager)
#include "tst_notificationmanager.moc"
