// The Add Camera view.

#include "MemoryPlatform.h"
#include "RecordLists.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "ui/AddCameraViewController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Drives the Add Camera dialog with simulated keys and clicks, then checks the registry and the
// alerts it leaves behind. Before each test or data row, init builds a fresh platform, a registry
// of three cameras and a shown parent window, and open puts a new dialog over them. The tests type
// into the two fields, add or leave, and compare serials() with the starting S1, S2, S4. A dialog
// deletes itself on closing, so tests that outlast it watch it through a QPointer.
class TestAddCamera : public QObject {
    Q_OBJECT
    std::unique_ptr<MemoryPlatform> platform;
    // Shared with each view that open makes, so a camera added by the view shows up here.
    std::shared_ptr<KnownCamerasRepository> registry;
    std::unique_ptr<QWidget> presenter;

    // Returns null if the window system doesn't expose the view in time. The view is a child of
    // presenter, which deletes it at the latest in cleanup if no close has done so before.
    AddCameraViewController* open() {
        auto* view = new AddCameraViewController(presenter.get());
        view->setAttribute(Qt::WA_DeleteOnClose);
        // A widget with a parent would be drawn inside it; the Dialog flag makes it a window of
        // its own. Setting flags hides a widget that is already shown, so this comes before
        // show().
        view->setWindowFlags(Qt::Dialog);
        view->knownCamerasRepository = registry;
        view->show();
        return QTest::qWaitForWindowExposed(view) ? view : nullptr;
    }
    QStringList serials() const { return serialsOf(registry->knownCameraList); }

private slots:
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        registry = std::make_shared<KnownCamerasRepository>();
        // S4 has no letter, and S3 and S9 are left free for the tests to add.
        registry->knownCameraList = {makeGoPro("S1", QStringLiteral("A"), std::nullopt),
                                     makeGoPro("S2", QStringLiteral("B"), std::nullopt),
                                     makeGoPro("S4", std::nullopt, std::nullopt)};
        presenter = std::make_unique<QWidget>();
        presenter->show();
    }
    void cleanup() {
        // Goes first: it deletes a view that is still open while the registry and platform it uses
        // are still there.
        presenter.reset();
        registry.reset();
        platform.reset();
    }

    void theButtonNeedsBothFields() {
        AddCameraViewController* view = open();
        QVERIFY(view);
        // controlTextDidChange goes by these two properties, so the button would not follow the
        // typing if either were missing or misspelt.
        QCOMPARE(view->serialTextField->property("identifier").toString(), QStringLiteral("serialTextField"));
        QCOMPARE(view->letterTextField->property("identifier").toString(), QStringLiteral("letterTextField"));
        QVERIFY(view->serialEmpty && view->letterEmpty);
        QVERIFY(!view->addCameraButton->isEnabled());
        QTest::keyClicks(view->serialTextField, "S9");
        QVERIFY(!view->addCameraButton->isEnabled());
        QTest::keyClicks(view->letterTextField, "Z");
        QVERIFY(view->addCameraButton->isEnabled());
        QTest::keyClick(view->letterTextField, Qt::Key_Backspace);
        QVERIFY(view->letterEmpty);
        QVERIFY(!view->addCameraButton->isEnabled());
        QTest::keyClicks(view->letterTextField, "Y");
        QVERIFY(view->addCameraButton->isEnabled());
        // Ctrl+A and Delete empty the serial field while the letter is still Y, so this field
        // alone turns the button off.
        QTest::keyClick(view->serialTextField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view->serialTextField, Qt::Key_Delete);
        QVERIFY(!view->addCameraButton->isEnabled());
    }

    // Hands controlTextDidChange controls that are not the view's own and sets the flags by hand,
    // so each result can only come from the identifier, the control's text and the flags.
    void fieldsAreToldApartByIdentifierAlone() {
        AddCameraViewController* view = open();
        QLineEdit other;
        other.setText("text");
        other.setProperty("identifier", QStringLiteral("somethingElse"));
        view->serialEmpty = false;
        view->letterEmpty = false;
        view->controlTextDidChange(&other);
        QVERIFY(!view->serialEmpty && !view->letterEmpty);
        QVERIFY(view->addCameraButton->isEnabled()); // set from the flags as they stand
        QLineEdit unnamed;
        // The flag is changed by hand and the control has no identifier, so the button can only go
        // off because it is worked out again on each call.
        view->letterEmpty = true;
        view->controlTextDidChange(&unnamed);
        QVERIFY(!view->addCameraButton->isEnabled());
        // Another control with the serial field's identifier counts as the serial field.
        QLineEdit lookalike;
        lookalike.setProperty("identifier", QStringLiteral("serialTextField"));
        // The lookalike is empty, so the serial flag turns true although the view's own field sent
        // nothing.
        view->controlTextDidChange(&lookalike);
        QVERIFY(view->serialEmpty);
        QObject notAField;
        view->serialEmpty = false;
        // A plain QObject has neither a text nor an identifier; the flag must survive the call.
        view->controlTextDidChange(&notAField);
        QVERIFY(!view->serialEmpty);
    }

    void theFirstMatchingCameraDecides_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("message");
        // S2 is the second camera's serial and A the first one's letter. The letter message shows
        // that the list is walked camera by camera; checking all serials first would have
        // complained about S2.
        QTest::newRow("letter of the first, serial of the second") << "S2"
                                                                   << "A"
                                                                   << "Camera letter already in use.";
        // The reverse case: the first camera's serial matches before the second camera's letter B
        // is reached.
        QTest::newRow("serial of the first") << "S1"
                                             << "B"
                                             << "Serial number already in use.";
        QTest::newRow("new") << "S3"
                             << "C" << QString();
        QTest::newRow("serial in another case") << "s1"
                                                << "C" << QString();
        QTest::newRow("letter in another case") << "S3"
                                                << "a" << QString();
        // The text is compared and stored untrimmed, so " S1" is a different serial from S1.
        QTest::newRow("serial with a leading blank") << " S1"
                                                     << "C" << QString();
        // S4's missing letter does not equal an empty one, so this pair is accepted.
        QTest::newRow("letterless camera blocks no letter") << "S3"
                                                            << "" << QString();
        QTest::newRow("letterless camera's serial") << "S4"
                                                    << "D"
                                                    << "Serial number already in use.";
    }
    void theFirstMatchingCameraDecides() {
        QFETCH(QString, serial);
        QFETCH(QString, letter);
        QFETCH(QString, message);
        AddCameraViewController* view = open();
        QPointer<AddCameraViewController> alive(view);
        QTest::keyClicks(view->serialTextField, serial);
        QTest::keyClicks(view->letterTextField, letter);
        // Called directly because the row with an empty letter leaves the button off, and a click
        // would then do nothing.
        view->addCameraClicked();
        if (message.isEmpty()) {
            QVERIFY(platform->alerts->modalAlerts.isEmpty());
            QCOMPARE(serials(), (QStringList{"S1", "S2", "S4", serial}));
            const GoProRef added = registry->knownCameraList.last();
            // For the empty letter this asks for a stored empty string: an optional without a
            // value would not compare equal to it.
            QCOMPARE(added->cameraLetter, letter);
            QVERIFY(!added->volumePath);
            // Deletion on close is deferred to the event loop, so the check has to keep the loop
            // running until the pointer turns null.
            QTRY_VERIFY(!alive);
        } else {
            QCOMPARE(platform->alerts->modalAlerts.size(), 1);
            const Alert& alert = platform->alerts->modalAlerts.first();
            QCOMPARE(alert.messageText, message);
            QCOMPARE(alert.informativeText, message.startsWith("Serial")
                                                ? QStringLiteral("Enter a unique serial number.")
                                                : QStringLiteral("Enter a unique camera letter."));
            QCOMPARE(alert.style, AlertStyle::Warning);
            QCOMPARE(alert.buttons, QStringList{"OK"});
            QCOMPARE(serials(), (QStringList{"S1", "S2", "S4"}));
            QVERIFY(view->isVisible());
            QCOMPARE(view->serialTextField->text(), serial);
            QCOMPARE(view->letterTextField->text(), letter);
        }
    }

    // Return presses Add (only while it is on); Escape, Cancel and the window's close button leave without adding.
    void waysToLeave_data() {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Return") << "Z"
                                << "return" << true << true;
        QTest::newRow("Return with the letter empty") << ""
                                                      << "return" << false << false;
        QTest::newRow("Escape") << "Z"
                                << "escape" << false << true;
        QTest::newRow("Cancel") << "Z"
                                << "cancel" << false << true;
        QTest::newRow("window closed") << "Z"
                                       << "close" << false << true;
    }
    // Return goes to the letter field and Escape to the serial field, so both keys must work from
    // inside a text field.
    void waysToLeave() {
        QFETCH(QString, letter);
        QFETCH(QString, how);
        QFETCH(bool, added);
        QFETCH(bool, closes);
        AddCameraViewController* view = open();
        QVERIFY(view);
        QPointer<AddCameraViewController> alive(view);
        QTest::keyClicks(view->serialTextField, "S9");
        QTest::keyClicks(view->letterTextField, letter);
        if (how == "return")
            QTest::keyClick(view->letterTextField, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(view->serialTextField, Qt::Key_Escape);
        else if (how == "cancel")
            QTest::mouseClick(view->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        else
            view->close();
        QCOMPARE(serials(), added ? (QStringList{"S1", "S2", "S4", "S9"}) : (QStringList{"S1", "S2", "S4"}));
        if (closes) {
            QTRY_VERIFY(!alive); // a new view for each opening
        } else {
            // A wrongly closed view would be deleted only later, from the event loop; the wait
            // gives that time to happen before the view is checked.
            QTest::qWait(20);
            QVERIFY(alive && view->isVisible());
        }
        QVERIFY(platform->alerts->modalAlerts.isEmpty());
    }

    void eachOpeningIsANewView() {
        AddCameraViewController* first = open();
        QPointer<AddCameraViewController> firstAlive(first);
        QTest::keyClicks(first->serialTextField, "S9");
        first->close();
        QTRY_VERIFY(!firstAlive);
        AddCameraViewController* second = open();
        QVERIFY(second->serialEmpty && second->letterEmpty);
        QVERIFY(second->serialTextField->text().isEmpty());
        // One event for each opening, since each one builds a new view.
        QCOMPARE(platform->analytics->events, (QStringList{"Add Camera view opened", "Add Camera view opened"}));
    }
};

// Supplies a main() with the QApplication that widgets need. The .moc include below is required
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAddCamera)
#include "tst_addcamera.moc"
