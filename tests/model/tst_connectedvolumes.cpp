/*
 * Checks the list of connected cards together with a real registry and notification manager on an
 * in-memory platform: adding, removing, reloading letters, sorting, and the events that announce
 * them. Tests usually fill the registry or the list, start an EventRecorder, take one step, and
 * compare records, letters, paths and events. Changes in the registry reach the card list through
 * the default notification center, so the order of subscription and the list's lifetime matter and
 * have tests of their own. Several tests compare the record references, to tell a card changed in
 * place from one replaced by a new record.
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "RecordLists.h"
#include "StdoutCapture.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "notifications/NotificationManager.h"
#include "platform/SystemVersion.h"

#include <QtTest>

using OptText = std::optional<QString>;

namespace {
// Recorders listen to this whole set, so comparing the names also proves that none of the other
// card events was posted.
const QStringList cardEvents{Events::volumeConnected, Events::volumeDisconnected, Events::volumeChanged,
                             Events::connectedVolumesChanged};
} // namespace

class TstConnectedVolumes : public QObject {
    Q_OBJECT
    std::unique_ptr<MemoryPlatform> platform;
    std::shared_ptr<KnownCamerasRepository> repo;
    std::shared_ptr<NotificationManager> manager;
    // Declared last and so destroyed first, before the manager and registry it was built with.
    std::unique_ptr<ConnectedVolumes> volumes;

    // Appends to the list directly instead of calling addCamera, so no event is posted and the
    // card list does not reload its letters.
    void registerCamera(const QString& serial, OptText letter) {
        repo->knownCameraList.append(makeGoPro(serial, letter, std::nullopt));
    }
    // The path comes second here but third in makeGoPro.
    GoProRef card(const QString& serial, const QString& path, OptText letter = std::nullopt) {
        return makeGoPro(serial, letter, path);
    }
    // Sums both back ends, so a test that expects no notification catches one shown through
    // either.
    int shown() const {
        return int(platform->userNotifications->requests.size() + platform->legacyNotifications->delivered.size());
    }

private slots:
    void init() {
        // The list and manager go before their platform is replaced; the new ones are then built
        // in order of need, platform first and card list last.
        volumes.reset();
        manager.reset();
        platform = std::make_unique<MemoryPlatform>();
        repo = std::make_shared<KnownCamerasRepository>();
        manager = std::make_shared<NotificationManager>(repo);
        volumes = std::make_unique<ConnectedVolumes>(manager, repo);
    }
    void cleanup() {
        // The registry and platform stay until the next init replaces them.
        volumes.reset();
        manager.reset();
    }

    void addGivesTheRegisteredLetterAndNotifies_data() {
        QTest::addColumn<bool>("newer");
        // The flag is the caller's wish to notify; the card is listed and announced whatever its
        // value.
        QTest::addColumn<bool>("flag");
        QTest::newRow("newer, notified") << true << true;
        QTest::newRow("older, notified") << false << true;
        QTest::newRow("flag off") << true << false;
    }
    void addGivesTheRegisteredLetterAndNotifies() {
        QFETCH(bool, newer);
        QFETCH(bool, flag);
        SystemVersion::setSupportsUserNotifications(newer);
        registerCamera("S1", "A");
        registerCamera("S1", "B"); // only the first counts
        const GoProRef c = card("S1", "/Volumes/Untitled");
        QStringList letterSeenByMenu;
        Subscriptions subs;
        // Looks at the list while the event is being delivered: the card must already be in it,
        // with its letter, when observers hear of it.
        NotificationCenter::defaultCenter().addObserver(subs, Events::volumeConnected, [&](const Notification&) {
            letterSeenByMenu = lettersOf(volumes->connectedVolumesList);
        });
        EventRecorder events(cardEvents);
        volumes->addVolume(c, flag);
        QCOMPARE(volumes->connectedVolumesList, GoProList({c})); // the record itself
        QCOMPARE(c->cameraLetter, OptText("A"));
        QCOMPARE(events.names(), QStringList({Events::volumeConnected}));
        QCOMPARE(letterSeenByMenu, QStringList({"A"}));
        // Exactly one back end may show the notification, chosen by newer; with the flag off both
        // stay empty.
        QCOMPARE(platform->userNotifications->requests.size(), flag && newer ? 1 : 0);
        QCOMPARE(platform->legacyNotifications->delivered.size(), flag && !newer ? 1 : 0);
        // Guarded because requests is empty in the other rows and the index would be out of range.
        if (flag && newer)
            QCOMPARE(platform->userNotifications->requests[0].content.subtitle, QString("Camera Letter: A"));
    }

    void addLeavesOutACardWhoseFirstCameraHasNoLetter() {
        // The first camera of the serial decides, so the letter B behind it does not help. The
        // card is dropped without a trace: no entry, event, notification or printed line.
        registerCamera("S1", std::nullopt);
        registerCamera("S1", "B");
        EventRecorder events(cardEvents);
        StdoutCapture out;
        volumes->addVolume(card("S1", "/Volumes/Untitled"), true);
        QVERIFY(volumes->connectedVolumesList.isEmpty());
        QVERIFY(events.events.isEmpty());
        QCOMPARE(shown(), 0);
        QVERIFY(out.lines().isEmpty());
    }

    // The folder decides about the notification only; the card is listed and announced in both
    // rows.
    void addOfAnUnregisteredCard_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("notifications");
        QTest::newRow("in the volumes folder") << "/Volumes/Untitled" << 1;
        QTest::newRow("elsewhere: listed, not notified") << "/Users/x/card" << 0;
    }
    void addOfAnUnregisteredCard() {
        QFETCH(QString, path);
        // Another serial is registered, so the card is unknown because nothing matches, not
        // because the registry is empty.
        registerCamera("OTHER", "A");
        const GoProRef c = card("NEW", path);
        EventRecorder events(cardEvents);
        volumes->addVolume(c, true);
        QCOMPARE(volumes->connectedVolumesList, GoProList({c}));
        // Adding leaves the letter missing; the text "NONE" appears only after a later reload.
        QCOMPARE(c->cameraLetter, OptText());
        // QTEST takes the expected value from the data column of that name.
        QTEST(int(platform->userNotifications->requests.size()), "notifications");
        QCOMPARE(events.names(), QStringList({Events::volumeConnected}));
    }

    void duplicatesAreListedAndRemovedOneByOne() {
        registerCamera("S1", "A");
        volumes->addVolume(card("S1", "/Volumes/ONE"), false);
        // The list becomes ONE, TWO, ONE: neither the same serial nor the same path stops a card
        // from being listed again.
        volumes->addVolume(card("S1", "/Volumes/TWO"), false);
        volumes->addVolume(card("S1", "/Volumes/ONE"), false);
        QCOMPARE(lettersOf(volumes->connectedVolumesList), QStringList({"A", "A", "A"}));
        StdoutCapture out;
        // Takes out the first entry with the path and leaves the later one, giving TWO, ONE.
        volumes->removeVolume("/Volumes/ONE");
        QCOMPARE(pathsOf(volumes->connectedVolumesList), QStringList({"/Volumes/TWO", "/Volumes/ONE"}));
        volumes->removeVolume("/Volumes/TWO");
        QCOMPARE(pathsOf(volumes->connectedVolumesList), QStringList({"/Volumes/ONE"}));
        QCOMPARE(out.lines(),
                 QStringList({"Camera A removed from ConnectedVolumes", "Camera A removed from ConnectedVolumes"}));
    }

    // The removal's steps in order: out of the list, the printed line and the removed-card notification for a
    // registered camera's card only, then the event.
    void remove_data() {
        QTest::addColumn<bool>("registered");     // camera S1 is registered with the letter A
        QTest::addColumn<bool>("letterCleared");  // the card lost its letter after it was listed
        QTest::addColumn<QString>("removed");     // the path removed; the card is at /Volumes/CARD
        QTest::addColumn<QStringList>("printed"); // the subtitle of the notification follows the letter printed
        QTest::addColumn<QString>("subtitle");    // empty: no notification
        QTest::newRow("registered card") << true << false << "/Volumes/CARD"
                                         << QStringList{"Camera A removed from ConnectedVolumes"} << "Camera Letter: A";
        // A missing letter does not stop the removal: the printed line and the subtitle each carry
        // their own replacement text.
        QTest::newRow("registered card without letter")
            << true << true << "/Volumes/CARD"
            << QStringList{"Camera NO CAMERA TO REMOVE removed from ConnectedVolumes"} << "Camera Letter: Error";
        QTest::newRow("unregistered card") << false << false << "/Volumes/CARD" << QStringList{} << "";
        // No card matches, so nothing happens at all, the event included.
        QTest::newRow("path no card has") << true << false << "/Volumes/Elsewhere" << QStringList{} << "";
    }
    void remove() {
        QFETCH(bool, registered);
        QFETCH(bool, letterCleared);
        QFETCH(QString, removed);
        QFETCH(QStringList, printed);
        QFETCH(QString, subtitle);
        if (registered)
            registerCamera("S1", "A");
        const GoProRef c = card("S1", "/Volumes/CARD");
        volumes->addVolume(c, false);
        // Has to come after the add, which would give the card the registered letter again.
        if (letterCleared)
            c->cameraLetter.reset();
        const bool found = removed == *c->volumePath;
        QStringList atEvent;
        Subscriptions subs;
        // Notes the state at the moment of the event, which proves the order of the steps and not
        // just their result.
        NotificationCenter::defaultCenter().addObserver(subs, Events::volumeDisconnected, [&](const Notification&) {
            atEvent.append(QString("list size %1, shown %2").arg(volumes->connectedVolumesList.size()).arg(shown()));
        });
        EventRecorder events(cardEvents);
        StdoutCapture out;
        volumes->removeVolume(removed);
        QCOMPARE(out.lines(), printed);
        QCOMPARE(shown(), subtitle.isEmpty() ? 0 : 1);
        QCOMPARE(volumes->connectedVolumesList, found ? GoProList() : GoProList({c}));
        QCOMPARE(events.names(), found ? QStringList({Events::volumeDisconnected}) : QStringList());
        // shown() is read again here: if the notification had come after the event, the count
        // noted then would be 0 and this one 1.
        if (found)
            QCOMPARE(atEvent, QStringList({QString("list size 0, shown %1").arg(shown())}));
        // An empty subtitle means that no notification is expected, so there is no request to look
        // at.
        if (!subtitle.isEmpty()) {
            const NotificationRequest r = platform->userNotifications->requests[0];
            QCOMPARE(r.content.title, QString("GoPro Card Removed"));
            QCOMPARE(r.content.subtitle, subtitle);
            QCOMPARE(r.content.body, QString("Volume Path: /Volumes/CARD"));
        }
    }

    void registryRemovalClearsThenMarksNone() {
        registerCamera("S1", "A");
        registerCamera("S2", "B");
        volumes->addVolume(card("S1", "/Volumes/ONE"), false);
        volumes->addVolume(card("S2", "/Volumes/TWO"), false);
        volumes->addVolume(card("S1", "/Volumes/THREE"), false);
        // Copies the references, not the records, so the comparison at the end finds out whether
        // any record was replaced or moved.
        const GoProList before = volumes->connectedVolumesList;
        QStringList lettersAtRemoval;
        Subscriptions subs;
        NotificationCenter::defaultCenter().addObserver(subs, Events::knownCameraRemoved, [&](const Notification&) {
            lettersAtRemoval = lettersOf(volumes->connectedVolumesList);
        });
        EventRecorder events(cardEvents);
        // The record given has no letter; the serial alone finds the camera, and both cards with
        // S1 lose their letter.
        repo->removeCameras({makeGoPro("S1", std::nullopt, std::nullopt)});
        // The handler subscribed after the card list, so it sees the cleared letters.
        QCOMPARE(lettersAtRemoval, QStringList({"<none>", "B", "<none>"}));
        // The cleared letters have turned into the text "NONE" by the time removeCameras returns,
        // while the card of S2 keeps B throughout.
        QCOMPARE(lettersOf(volumes->connectedVolumesList), QStringList({"NONE", "B", "NONE"}));
        QCOMPARE(volumes->connectedVolumesList, before); // same records, same places
        // Two cards changed, yet there is one event for the whole removal.
        QCOMPARE(events.names(), QStringList({Events::volumeChanged}));
    }

    void removeLetterIgnoresMalformedEvents() {
        volumes->addVolume(card("S1", "/Volumes/ONE", "A"), false);
        // Set again after the add, so the test does not depend on what adding does to the letter
        // of an unregistered card.
        volumes->connectedVolumesList[0]->cameraLetter = "A";
        // Three faulty events in turn: no extra data, a number where the serial's text belongs,
        // and the serial under a differently spelled key. Had any of them been accepted, the
        // letter A would be gone.
        NotificationCenter::defaultCenter().post(Events::knownCameraRemoved);
        NotificationCenter::defaultCenter().post(Events::knownCameraRemoved, QVariantMap{{"Serial", 1}});
        NotificationCenter::defaultCenter().post(Events::knownCameraRemoved, QVariantMap{{"serial", "S1"}});
        QCOMPARE(lettersOf(volumes->connectedVolumesList), QStringList({"A"}));
    }

    void reloadOverEmptyListOnlyAnnounces() {
        // The event does not depend on a change: even a reload with no cards posts it once.
        EventRecorder events(cardEvents);
        volumes->reloadAssignedLetters();
        QCOMPARE(events.names(), QStringList({Events::volumeChanged}));
    }

    void reloadReplacesOnlyCardsWhoseLetterDiffers() {
        // The three cards cover the three cases of a reload: the same letter, no registered
        // camera, and a letter that changed.
        registerCamera("S1", "A");
        registerCamera("S2", "B");
        volumes->addVolume(card("S1", "/Volumes/ONE"), false);    // gets A
        volumes->addVolume(card("UNREG", "/Volumes/TWO"), false); // no letter
        volumes->addVolume(card("S2", "/Volumes/THREE"), false);  // gets B
        const GoProRef keep = volumes->connectedVolumesList[0];
        const GoProRef unregistered = volumes->connectedVolumesList[1];
        const GoProRef stale = volumes->connectedVolumesList[2];
        // Changed on the record itself, which posts nothing, so the card still shows B until the
        // reload below.
        repo->knownCameraList[1]->cameraLetter = "C";
        volumes->reloadAssignedLetters();
        QCOMPARE(lettersOf(volumes->connectedVolumesList), QStringList({"A", "NONE", "C"}));
        QCOMPARE(volumes->connectedVolumesList[0], keep);
        QCOMPARE(volumes->connectedVolumesList[1], unregistered); // keeps its record, only the letter changes
        // The changed card is a new record in the old one's place, so code that keeps a reference
        // must fetch it again after a reload.
        QVERIFY(volumes->connectedVolumesList[2] != stale);
        QCOMPARE(stale->cameraLetter, OptText("B")); // a kept reference goes stale
        // The new record takes over the path and serial; just the letter differs.
        QCOMPARE(volumes->connectedVolumesList[2]->volumePath, OptText("/Volumes/THREE"));
        QCOMPARE(volumes->connectedVolumesList[2]->cameraSerial, QString("S2"));
    }

    // One card of camera S1 and the registered cameras of that serial: each reload gives the card the letter of
    // the last camera whose letter differs from the card's before the reload, as a new record; a camera without a
    // letter (only from a stored list we did not write) leaves the card as it is.
    void reloadLetters_data() {
        QTest::addColumn<OptText>("cardLetter");
        QTest::addColumn<QList<OptText>>("cameraLetters");
        QTest::addColumn<QStringList>("lettersAfterEachReload");
        QTest::addColumn<bool>("sameRecord");
        // With card A, camera A is equal and B differs, giving B. In the next reload A differs
        // from B, and camera B equals the letter from before the reload, so A stays. The third is
        // like the first.
        QTest::newRow("serial registered twice alternates")
            << OptText("A") << QList<OptText>{"A", "B"} << QStringList{"B", "A", "B"} << false;
        // The first reload replaces the record; the second finds B equal to B and changes nothing.
        QTest::newRow("letterless card gets its letter")
            << OptText() << QList<OptText>{"B"} << QStringList{"B", "B"} << false;
        QTest::newRow("camera without letter leaves the card")
            << OptText("A") << QList<OptText>{OptText()} << QStringList{"A", "A"} << true;
        QTest::newRow("same letter leaves the card") << OptText("A") << QList<OptText>{"A"} << QStringList{"A"} << true;
    }
    void reloadLetters() {
        QFETCH(OptText, cardLetter);
        QFETCH(QList<OptText>, cameraLetters);
        QFETCH(QStringList, lettersAfterEachReload);
        QFETCH(bool, sameRecord);
        for (const OptText& letter : cameraLetters)
            registerCamera("S1", letter);
        const GoProRef c = card("S1", "/Volumes/ONE", cardLetter);
        // The list is set directly, because addVolume would overwrite the letter with the
        // registered one and would leave the card out altogether in the row whose camera has no
        // letter.
        volumes->connectedVolumesList = {c};
        EventRecorder events(cardEvents);
        QStringList letters;
        for (qsizetype i = 0; i < lettersAfterEachReload.size(); ++i) {
            volumes->reloadAssignedLetters();
            // One card gives one entry per reload, so letters lines up with the expected column.
            letters += lettersOf(volumes->connectedVolumesList);
        }
        QCOMPARE(letters, lettersAfterEachReload);
        QCOMPARE(volumes->connectedVolumesList.size(), 1);
        // Compares references: true if the card survived all the reloads of the row as the same
        // record.
        QCOMPARE(volumes->connectedVolumesList[0] == c, sameRecord);
        QCOMPARE(c->cameraLetter, cardLetter); // a replaced record is left as it was
        QCOMPARE(volumes->connectedVolumesList[0]->volumePath, OptText("/Volumes/ONE"));
        // One event per reload, also in the rows where no letter changed.
        QCOMPARE(events.names(), QStringList(lettersAfterEachReload.size(), Events::volumeChanged));
    }

    void typedReplyReloadsTwice() {
        int reloads = 0;
        // Although recording starts before the add, the add does not count: it posts
        // volumeConnected, which is not listened for.
        EventRecorder events({Events::volumeChanged});
        volumes->addVolume(card("NEW", "/Volumes/X"), true);
        const NotificationRequest r = platform->userNotifications->requests.last();
        platform->userNotifications->respond(r, "assign", QString("Q"));
        reloads = events.count(Events::volumeChanged);
        // A single typed reply leads to two events. The second reload finds Q already in place, so
        // the letter stays as typed.
        QCOMPARE(reloads, 2);
        QCOMPARE(lettersOf(volumes->connectedVolumesList), QStringList({"Q"}));
    }

    void sort_data() {
        QTest::addColumn<SortDescriptor>("descriptor");
        QTest::addColumn<QStringList>("expected"); // paths after the sort
        // Cards (serial, letter, path): (b,O,/3) (A,NONE,/1) (a,N,/5) (A,<none>,/2) (B,O,/4)
        const QString serial = QStringLiteral("serial"), letter = QStringLiteral("letter");
        // Capitals sort before small letters: A, A, B, a, b. The two cards with serial A stay in
        // list order, /1 before /2.
        QTest::newRow("serial ascending")
            << SortDescriptor{serial, true} << QStringList({"/1", "/2", "/4", "/5", "/3"});
        // Descending is not the ascending result turned round, which would put /2 before /1.
        QTest::newRow("serial descending keeps equal serials in order")
            << SortDescriptor{serial, false} << QStringList({"/3", "/5", "/4", "/1", "/2"});
        // A missing letter comes before any text, and "NONE" is compared like any other letter:
        // after "N", of which it is a longer form, and before "O".
        QTest::newRow("letter ascending: NONE between N and O")
            << SortDescriptor{letter, true} << QStringList({"/2", "/5", "/1", "/3", "/4"});
        QTest::newRow("letter descending")
            << SortDescriptor{letter, false} << QStringList({"/3", "/4", "/1", "/5", "/2"});
        QTest::newRow("volume") << SortDescriptor{QStringLiteral("volume"), true}
                                << QStringList({"/1", "/2", "/3", "/4", "/5"});
        // An unknown key falls back to the path but keeps the direction asked for, hence /5 down
        // to /1.
        QTest::newRow("other key sorts by path")
            << SortDescriptor{QStringLiteral("size"), false} << QStringList({"/5", "/4", "/3", "/2", "/1"});
        QTest::newRow("no key sorts by path") << SortDescriptor{} << QStringList({"/1", "/2", "/3", "/4", "/5"});
    }
    void sort() {
        QFETCH(SortDescriptor, descriptor);
        // Set directly, so that the letters stay as written here, the missing one and "NONE"
        // included.
        volumes->connectedVolumesList = {card("b", "/3", "O"), card("A", "/1", "NONE"), card("a", "/5", "N"),
                                         card("A", "/2"), card("B", "/4", "O")};
        const GoProList before = volumes->connectedVolumesList;
        EventRecorder events(cardEvents);
        volumes->sortVolumes(descriptor);
        QTEST(pathsOf(volumes->connectedVolumesList), "expected");
        // Sorting moves the same records and makes no copies, so every earlier reference must
        // still be in the list.
        for (const GoProRef& c : before)
            QVERIFY(volumes->connectedVolumesList.contains(c));
        QCOMPARE(events.names(), QStringList({Events::connectedVolumesChanged}));
    }

    void sortOfEmptyListAnnounces() {
        EventRecorder events(cardEvents);
        // An empty list is announced too, so a listener can rely on one event per sort.
        volumes->sortVolumes(SortDescriptor{});
        QCOMPARE(events.names(), QStringList({Events::connectedVolumesChanged}));
    }

    // A registry change reloads the letters of a living list (which announces it), never of a destroyed one.
    void destroyedListHearsNothing() {
        registerCamera("S1", "A");
        volumes->addVolume(card("S1", "/Volumes/X"), false);
        EventRecorder events(cardEvents);
        // Camera S2 has no card here, so no letter changes, but the living list still reloads and
        // posts once.
        repo->addCamera(makeGoPro("S2", "B", std::nullopt));
        QCOMPARE(events.names(), QStringList({Events::volumeChanged}));
        // The test holds the only owning pointer, so the list is destroyed at this line and its
        // subscriptions must end with it.
        volumes.reset();
        events.clear();
        // An addition, a removal and an assigned letter follow; a handler still registered would
        // run on a destroyed object.
        repo->addCamera(makeGoPro("S3", "C", std::nullopt));
        repo->removeCameras({makeGoPro("S1", std::nullopt, std::nullopt)});
        NotificationCenter::defaultCenter().post(Events::letterAssignedToMountedVolume);
        QCOMPARE(events.names(), QStringList());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TstConnectedVolumes)
#include "tst_connectedvolumes.moc"
