// The Assign Letter sheet, presented from a Settings window over the real card list.

#include "tst_settings_support.h"

#include "ui/AssignLetterViewController.h"
#include "ui/SettingsSheet.h"

#include <QLabel>
#include <QLineEdit>

// Checks the sheet that gives a mounted card a letter and so registers its camera. init registers
// S1 with letter A and S2 without one; a test then mounts a card, opens Settings and presents the
// sheet, usually through openForNewCard. After typing and pressing, the tests read the card's own
// record, the registry and the saved list. Settings hands out the same sheet object again, so what
// one appearance leaves behind must not reach the next.
class TestAssignLetter : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsWindow> w;
    // Refers to the record the sheet works on, so a letter written by the sheet can be read here,
    // even after the card list has dropped the record.
    GoProRef card; // the card the sheet is presented for

    // Presents the Settings window's sheet for any card, as its Assign button does for the selected one.
    AssignLetterViewController* present(const GoProRef& card) {
        // Since the sheet is reused, the registry and the card are set again each time, and before
        // it is presented, because its labels show the card.
        AssignLetterViewController* sheet = w->settings->assignLetterViewController();
        sheet->knownCamerasRepository = w->app.knownCamerasRepository;
        sheet->selectedCamera = card;
        SettingsSheet::present(sheet, w->settings.get());
        return sheet;
    }
    // Opens Settings and presents the sheet for a newly mounted card S7 at /media/u/CARD, whose camera is not
    // registered.
    AssignLetterViewController* openForNewCard() {
        // Mounted before the window opens, so the card is in the list from the start. A null
        // result means that the window did not open; callers check for it.
        card = w->mountCard("S7", std::nullopt, "/media/u/CARD");
        return w->open() ? present(card) : nullptr;
    }

private slots:
    void init() {
        w = std::make_unique<SettingsWindow>();
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", std::nullopt);
    }
    void cleanup() {
        card.reset();
        w.reset();
    }

    // Presents the sheet for S7, leaves it with a letter typed, then presents it for S8 and
    // expects nothing of the first appearance to remain.
    void eachAppearanceStartsAfresh() {
        card = w->mountCard("S7", std::nullopt, "/media/u/CARD");
        GoProRef other = w->mountCard("S8", std::nullopt, "/media/u/OTHER");
        QVERIFY(w->open());
        AssignLetterViewController* sheet = present(card);
        QCOMPARE(sheet->frameGeometry().size(), QSize(332, 158)); // the whole frame
        // Equal limits mean the user can't resize the sheet.
        QCOMPARE(sheet->minimumSize(), sheet->maximumSize());
        QCOMPARE(sheet->volumePathLabel->text(), QStringLiteral("/media/u/CARD"));
        QCOMPARE(sheet->serialNumberLabel->text(), QStringLiteral("S7"));
        QCOMPARE(sheet->letterTextBox->text(), QString());
        QVERIFY(!sheet->assignLetterButton->isEnabled());
        QVERIFY(sheet->assignLetterButton->isDefault());

        // Typed only to be abandoned: it gives the second presentation something to clear.
        QTest::keyClicks(sheet->letterTextBox, "X");
        QVERIFY(sheet->assignLetterButton->isEnabled());
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Escape); // leaves as Cancel does
        QVERIFY(!sheet->isVisible());

        AssignLetterViewController* again = present(other);
        // The same object comes back, so the empty field below is the result of a reset and not of
        // a new widget.
        QCOMPARE(again, sheet);
        QCOMPARE(sheet->serialNumberLabel->text(), QStringLiteral("S8"));
        QCOMPARE(sheet->volumePathLabel->text(), QStringLiteral("/media/u/OTHER"));
        QCOMPARE(sheet->letterTextBox->text(), QString());
        QVERIFY(!sheet->assignLetterButton->isEnabled());
        // Two presentations but one event, unlike the Add Camera view, which reports each opening.
        QCOMPARE(w->platform.analytics->events.count("Assign Letter view opened"), 1);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        QVERIFY(!card->cameraLetter);
    }

    void typingSetsTheButton() {
        AssignLetterViewController* sheet = openForNewCard();
        QVERIFY(sheet);
        // Blanks count as text here. Two of them were typed, so it takes two Backspaces to turn
        // the button off.
        QTest::keyClicks(sheet->letterTextBox, "  ");
        QVERIFY(sheet->assignLetterButton->isEnabled());
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Backspace);
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Backspace);
        QVERIFY(!sheet->assignLetterButton->isEnabled());
        // Return does nothing while the button is off.
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        // No event was posted, so Return did not reach the registry.
        QCOMPARE(w->events.names(), QStringList{});
    }

    // A belongs to S1 from init. The refusal must leave the sheet, the card and the registry as
    // they were, so the user can correct the text and press again.
    void aLetterInUseIsRefused() {
        AssignLetterViewController* sheet = openForNewCard();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->letterTextBox, "A");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QCOMPARE(w->platform.alerts->modalAlerts.size(), 1);
        const Alert& alert = w->platform.alerts->modalAlerts.first();
        QCOMPARE(alert.messageText, QStringLiteral("Camera letter already in use."));
        QCOMPARE(alert.informativeText, QStringLiteral("Enter a unique camera letter."));
        QCOMPARE(alert.style, AlertStyle::Warning);
        QCOMPARE(alert.buttons, QStringList{"OK"});
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->letterTextBox->text(), QStringLiteral("A"));
        QVERIFY(sheet->assignLetterButton->isEnabled());
        QVERIFY(!card->cameraLetter);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));

        // Changed and pressed again, without reopening.
        QTest::keyClicks(sheet->letterTextBox, "2");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        // The field kept its A and the 2 was added behind it, giving A2, which no camera has.
        QCOMPARE(w->registry().knownCameraList.last()->cameraLetter, QStringLiteral("A2"));
    }

    // Near misses of S1's letter A, and a longer text. Only an exact match is refused, and the
    // text is stored as typed, blanks included.
    void acceptedLetters_data() {
        QTest::addColumn<QString>("letter");
        QTest::newRow("other case") << "a";
        QTest::newRow("blanks kept") << " A ";
        QTest::newRow("several characters") << "Cam 3";
    }
    void acceptedLetters() {
        QFETCH(QString, letter);
        AssignLetterViewController* sheet = openForNewCard();
        QVERIFY(sheet);
        QTest::keyClicks(sheet->letterTextBox, letter);
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Return);
        QVERIFY(w->platform.alerts->modalAlerts.isEmpty());
        const GoProRef added = w->registry().knownCameraList.last();
        QCOMPARE(added->cameraSerial, QStringLiteral("S7"));
        QCOMPARE(added->cameraLetter, letter);
        QCOMPARE(added->volumePath, QStringLiteral("/media/u/CARD"));
    }

    // The observer notes the card's letter at the moment the registry announces its change. Had
    // the registry been changed first, observers of that event would still see a card without a
    // letter.
    void theCardsOwnRecordTakesTheLetterFirst() {
        AssignLetterViewController* sheet = openForNewCard();
        QVERIFY(sheet);
        // Starts without a value, so the comparison below also fails if the event never comes.
        std::optional<QString> seen;
        Subscriptions subscriptions;
        NotificationCenter::defaultCenter().addObserver(subscriptions, Events::knownCamerasChanged,
                                                        [&](const Notification&) { seen = card->cameraLetter; });
        QTest::keyClicks(sheet->letterTextBox, "G");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QCOMPARE(seen, QStringLiteral("G"));
        QCOMPARE(card->cameraLetter, QStringLiteral("G"));
        // S1, S2 and the new S7: the camera is added once.
        QCOMPARE(w->registry().knownCameraList.size(), 3);
        // The Settings window saves on the same event, so the new camera is already stored when
        // the click returns.
        QCOMPARE(w->storedSerials(), (QStringList{"S1", "S2", "S7"}));
    }

    // The sheet holds its own reference to the record, so assigning must work after the card list
    // has let go of it.
    void aStaleRecordStillGetsItsLetter() {
        AssignLetterViewController* sheet = openForNewCard();
        QVERIFY(sheet);
        // The card goes away while the sheet is up: the sheet's record is no longer the list's.
        w->cards().removeVolume("/media/u/CARD");
        QVERIFY(w->cards().connectedVolumesList.isEmpty());
        QTest::keyClicks(sheet->letterTextBox, "G");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QCOMPARE(card->cameraLetter, QStringLiteral("G"));
        QCOMPARE(w->registry().knownCameraList.last()->cameraSerial, QStringLiteral("S7"));
        QCOMPARE(w->registry().knownCameraList.last()->volumePath, QStringLiteral("/media/u/CARD"));
        // Registering the camera does not bring the removed card back into the list.
        QVERIFY(w->cards().connectedVolumesList.isEmpty());
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->selectedCamera, card); // kept until the next presentation
    }

    void aCardWithoutPathShowsError() {
        // Made by hand and never mounted, since a mounted card comes with a path. The missing path
        // only changes the label: assigning still works, and the camera is registered without a
        // path.
        card = makeGoPro("S7", std::nullopt, std::nullopt);
        QVERIFY(w->open());
        AssignLetterViewController* sheet = present(card);
        QCOMPARE(sheet->volumePathLabel->text(), QStringLiteral("Error"));
        QTest::keyClicks(sheet->letterTextBox, "G");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QCOMPARE(w->registry().knownCameraList.last()->volumePath, std::optional<QString>());
    }

    // The sheet compares letters, not serials. Card S1 has the serial of a registered camera, so
    // accepting Q adds a second S1 entry, while Cancel adds nothing. Calling present directly
    // matters here, because the Assign button is off for a registered serial.
    void noSerialCheck() {
        card = w->mountCard("S1", std::nullopt, "/media/u/CARD");
        QVERIFY(w->open());
        AssignLetterViewController* sheet = present(card);
        QTest::keyClicks(sheet->letterTextBox, "Q");
        QTest::mouseClick(sheet->cancelButton, Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        present(card);
        // Typed again because presenting the sheet cleared the field.
        QTest::keyClicks(sheet->letterTextBox, "Q");
        QTest::mouseClick(sheet->assignLetterButton, Qt::LeftButton);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2", "S1"}));
    }
};

QTEST_MAIN(TestAssignLetter)
#include "tst_assignletter.moc"
