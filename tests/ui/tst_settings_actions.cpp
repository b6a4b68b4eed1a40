// Removing registered cameras and opening the Assign Letter sheet from the Settings window.

#include "tst_settings_support.h"

#include "ui/AssignLetterViewController.h"

#include <QItemSelectionModel>
#include <QLabel>

// Drives a SettingsWindow fixture with synthetic clicks and keys, then compares the registry, the
// stored list, the recorded events and the recorded alert sheets. Tests register cameras or mount
// cards before open(), because later steps address table rows by that order. A removal takes two
// steps: the Remove button only puts a question into the alert recorder, and answerSheet() then
// delivers the user's choice by button index. Assigning goes through a sheet controller that
// belongs to the settings widget and is reused between clicks. Qt Test runs init() and cleanup()
// around each data row, so no state carries over.
class TestSettingsActions : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsWindow> w;

    // Control toggles a row, so the old selection must go first and the given rows must be
    // distinct: naming a row twice would switch it off again.
    void selectKnownRows(const QList<int>& rows) {
        w->known()->clearSelection();
        for (int row : rows)
            clickCell(w->known(), row, 0, Qt::ControlModifier);
    }

private slots:
    void init() { w = std::make_unique<SettingsWindow>(); }
    void cleanup() { w.reset(); }

    // The rows refer to the registration order in the test: 0 is A: S1, 1 is B: S2, 2 is D: S3 and
    // 3 is C: S1. The last column lists the serials that remain after Remove is chosen.
    void removalAsksAboutTheSelectedRows_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one") << QList<int>{1} << "Are you sure you want to remove this GoPro?"
                             << "B: S2" << QStringList{"S1", "S3", "S1"};
        // The clicks come as 2, 0, 1, but the text follows the table. Row 0 brings in both S1
        // cameras (A and C), row 1 adds B and row 2 adds D, so three rows empty a list of four.
        QTest::newRow("three in row order") << QList<int>{2, 0, 1} << "Are you sure you want to remove these GoPros?"
                                            << "A: S1\nC: S1\nB: S2\nD: S3" << QStringList{};
        // Two cameras share a serial: either row collects both, both rows collect each twice.
        QTest::newRow("shared serial") << QList<int>{3} << "Are you sure you want to remove these GoPros?"
                                       << "A: S1\nC: S1" << QStringList{"S2", "S3"};
        // Each row collects A and C, which gives four lines for two cameras. Removal therefore has
        // to cope with a camera that an earlier entry already took out.
        QTest::newRow("both rows of a serial") << QList<int>{0, 3} << "Are you sure you want to remove these GoPros?"
                                               << "A: S1\nC: S1\nA: S1\nC: S1" << QStringList{"S2", "S3"};
    }
    void removalAsksAboutTheSelectedRows() {
        QFETCH(QList<int>, rows);
        QFETCH(QString, message);
        QFETCH(QString, lines);
        QFETCH(QStringList, left);
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", QStringLiteral("B"));
        w->registerCamera("S3", QStringLiteral("D"));
        w->registerCamera("S1", QStringLiteral("C"));
        QVERIFY(w->open());
        selectKnownRows(rows);
        QTest::mouseClick(w->settings->removeButton, Qt::LeftButton);
        // Guards the first() below, which needs a non-empty list.
        QCOMPARE(w->platform.alerts->sheets.size(), 1);
        const MemoryAlertPresenter::PendingSheet& sheet = w->platform.alerts->sheets.first();
        QCOMPARE(sheet.alert.messageText, message);
        QCOMPARE(sheet.alert.informativeText, lines);
        QCOMPARE(sheet.alert.style, AlertStyle::Warning);
        QCOMPARE(sheet.alert.buttons, (QStringList{"Remove", "Cancel"}));
        QCOMPARE(sheet.window, w->settings->window());
        QCOMPARE(w->serials().size(), 4); // nothing happens before the answer

        // The index counts into the alert's buttons: 0 is Remove, 1 is Cancel.
        w->platform.alerts->answerSheet(0);
        QCOMPARE(w->serials(), left);
        QCOMPARE(w->storedSerials(), left);
        QCOMPARE(w->known()->model()->rowCount(), left.size());
        // One announcement covers the whole batch, even when four cameras go.
        QCOMPARE(w->events.count(Events::knownCamerasChanged), 1);
    }

    void cancelRemovesNothing() {
        w->registerCamera("S1", QStringLiteral("A"));
        QVERIFY(w->open());
        clickCell(w->known(), 0, 0);
        QTest::mouseClick(w->settings->removeButton, Qt::LeftButton);
        w->platform.alerts->answerSheet(1);
        QCOMPARE(w->serials(), QStringList{"S1"});
        QCOMPARE(w->events.names(), QStringList{});
        QVERIFY(w->settings->isVisible());
    }

    void theAnswerWorksOnTheListCollectedAtTheClick() {
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", QStringLiteral("B"));
        QVERIFY(w->open());
        clickCell(w->known(), 0, 0);
        QTest::mouseClick(w->settings->removeButton, Qt::LeftButton);
        // The window goes before the user answers; the answer still removes the collected cameras.
        w->settings.reset();
        // The settings widget is already destroyed here, so the answer can work only with what
        // outlived it.
        w->platform.alerts->answerSheet(0);
        QCOMPARE(w->serials(), QStringList{"S2"});
    }

    void removalReadsRowsOutOfSight() {
        QStringList lines;
        for (int i = 0; i < 12; ++i) {
            // Serials are padded to two digits and letters are not: i = 7 registers S07 with the
            // letter L7.
            w->registerCamera(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("L%1").arg(i));
            lines.append(QStringLiteral("L%1: S%2").arg(i).arg(i, 2, 10, QLatin1Char('0')));
        }
        QVERIFY(w->open());
        QTest::mouseClick(w->settings->removeButton, Qt::LeftButton); // no selection
        QVERIFY(w->platform.alerts->sheets.isEmpty());

        clickCell(w->known(), 0, 0);
        // The click before this puts the table in focus, so that Control+A reaches it.
        QTest::keyClick(w->known(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->known()->selectedRowIndexes().size(), 12);
        // Checks the premise of the test: in a window tall enough for all 12 rows, the comparisons
        // below would prove nothing about hidden ones.
        QVERIFY(!w->known()->visibleCellText(11, 0)); // the fault showed only with rows out of sight
        QTest::mouseClick(w->settings->removeButton, Qt::LeftButton);
        QCOMPARE(w->platform.alerts->sheets.size(), 1);
        QCOMPARE(w->platform.alerts->sheets[0].alert.messageText,
                 QStringLiteral("Are you sure you want to remove these GoPros?"));
        QCOMPARE(w->platform.alerts->sheets[0].alert.informativeText, lines.join('\n'));
        w->platform.alerts->answerSheet(0);
        QCOMPARE(w->serials(), QStringList{});
        // An emptied registry is stored as an empty JSON array, not by dropping the key.
        QCOMPARE(w->platform.defaults->values.value("cameraList").toByteArray(), QByteArray("[]"));
        // Unlike the list-changed event, this one is posted once for each removed camera.
        QCOMPARE(w->events.count(Events::knownCameraRemoved), 12);
    }

    // The click lands on row 0, the FIRST card, but the card is looked up by serial. S7 also
    // matches the third card, and the last match wins, so the sheet receives LATER.
    void assignGivesTheSheetTheLastCardWithTheSerial() {
        GoProRef first = w->mountCard("S7", std::nullopt, "/media/u/FIRST");
        GoProRef other = w->mountCard("S8", std::nullopt, "/media/u/OTHER");
        GoProRef later = w->mountCard("S7", std::nullopt, "/media/u/LATER");
        QVERIFY(w->open());
        clickCell(w->mounted(), 0, 0);
        QTest::mouseClick(w->settings->assignLetterButton, Qt::LeftButton);
        AssignLetterViewController* sheet = w->settings->assignLetterViewController();
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->isWindow());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), w->settings.get());
        QCOMPARE(sheet->selectedCamera, later);
        QCOMPARE(sheet->knownCamerasRepository, w->app.knownCamerasRepository);
        QCOMPARE(sheet->volumePathLabel->text(), QStringLiteral("/media/u/LATER"));
        QTest::mouseClick(sheet->cancelButton, Qt::LeftButton);
        QVERIFY(!sheet->isVisible());

        // The same sheet controller serves the next click, with that click's card.
        clickCell(w->mounted(), 1, 0);
        QTest::mouseClick(w->settings->assignLetterButton, Qt::LeftButton);
        QCOMPARE(w->settings->assignLetterViewController(), sheet);
        QCOMPARE(sheet->selectedCamera, other);
        // A second sheet under the same parent would go unnoticed by the pointer comparison alone.
        QCOMPARE(w->settings->findChildren<AssignLetterViewController*>().size(), 1);
        // The sheet has been presented twice by now, yet the opening is recorded once.
        QCOMPARE(w->platform.analytics->events.count("Assign Letter view opened"), 1);
        Q_UNUSED(first);
    }

    void assignWithoutASelectedCardDoesNothing() {
        w->mountCard("S7", std::nullopt, "/media/u/CARD");
        QVERIFY(w->open());
        // Calls the slot directly, so the check does not depend on whether the button is enabled.
        w->settings->assignButtonClicked();
        QVERIFY(!w->settings->findChild<AssignLetterViewController*>());
        // A selected row whose card left the list since the last reload presents nothing either.
        clickCell(w->mounted(), 0, 0);
        // The list is emptied without any notification, so the table keeps its selected row while
        // the lookup by serial finds nothing.
        w->cards().connectedVolumesList.clear();
        w->settings->assignButtonClicked();
        QVERIFY(!w->settings->findChild<AssignLetterViewController*>());
    }

    void assigningRegistersTheCardsCameraAndReloads() {
        w->registerCamera("S1", QStringLiteral("A"));
        GoProRef card = w->mountCard("S7", std::nullopt, "/media/u/CARD");
        QVERIFY(w->open());
        clickCell(w->mounted(), 0, 0);
        QTest::mouseClick(w->settings->assignLetterButton, Qt::LeftButton);
        AssignLetterViewController* sheet = w->settings->assignLetterViewController();
        QTest::keyClicks(sheet->letterTextBox, "G");
        QTest::keyClick(sheet->letterTextBox, Qt::Key_Return);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(w->serials(), (QStringList{"S1", "S7"}));
        QCOMPARE(w->storedSerials(), (QStringList{"S1", "S7"}));
        // The new camera takes over the volume path of the card it was assigned from.
        QCOMPARE(w->registry().knownCameraList[1]->volumePath, QStringLiteral("/media/u/CARD"));
        QCOMPARE(w->cell(w->mounted(), 0, 1), QStringLiteral("G"));
        QCOMPARE(w->known()->model()->rowCount(), 2);
        // The card's camera is registered now: selecting it again leaves Assign off.
        QVERIFY(!w->settings->assignLetterButton->isEnabled());
        // Clearing first makes the click a real selection change, so the button state is worked
        // out anew.
        w->mounted()->clearSelection();
        clickCell(w->mounted(), 0, 0);
        QVERIFY(!w->settings->assignLetterButton->isEnabled());
    }
};

QTEST_MAIN(TestSettingsActions)
#include "tst_settings_actions.moc"
