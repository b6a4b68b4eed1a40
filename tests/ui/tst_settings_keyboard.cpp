// The Settings window driven from the keyboard alone: Tab through its controls, the arrow keys inside the tables,
// and the Add Camera view and the Assign Letter sheet opened and used without the mouse.

#include "tst_settings_support.h"

#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

class TestSettingsKeyboard : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsWindow> w;

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, "no widget has the keyboard");
        QTest::keyClick(focus, key, modifiers);
    }
    // The object names of the widgets that have the keyboard after each of n presses.
    static QStringList walk(int n, Qt::KeyboardModifiers modifiers = {}) {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            press(Qt::Key_Tab, modifiers);
            names.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
        }
        return names;
    }
    SettingsViewController* openWithKeyboard() {
        SettingsViewController* settings = w->open();
        return settings && activate(settings) ? settings : nullptr;
    }
    // A window manager gives the keyboard back to Settings once a sheet has gone; offscreen has none.
    static bool activate(QWidget* window) {
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

private slots:
    void init() {
        w = std::make_unique<SettingsWindow>();
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", QStringLiteral("B"));
        w->mountCard("S1", QStringLiteral("A"), "/media/u/GOPRO_A");
        w->mountCard("S7", std::nullopt, "/media/u/3A1F-0C2B");
    }
    void cleanup() { w.reset(); }

    void tabReachesEveryControlInReadingOrder() {
        QVERIFY(openWithKeyboard());
        QCOMPARE(QApplication::focusWidget(), w->known());
        // Assign is off: Tab passes it by.
        QCOMPARE(walk(5), (QStringList{"addButton", "removeButton", "connectedVolumesTableView", "autoRenameCheckbox",
                                       "knownCamerasTableView"}));
        QCOMPARE(walk(5, Qt::ShiftModifier), (QStringList{"autoRenameCheckbox", "connectedVolumesTableView",
                                                          "removeButton", "addButton", "knownCamerasTableView"}));

        // Inside a table the arrow keys move; Tab and Ctrl+Tab never go from cell to cell.
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        const QModelIndex cell = w->known()->currentIndex();
        QCOMPARE(cell.row(), 1);
        QCOMPARE(cell.column(), 1);
        QCOMPARE(w->known()->selectedRowIndexes(), QList<int>{1});
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->known()->currentIndex(), cell);
        QCOMPARE(walk(1), QStringList{"addButton"});
        QCOMPARE(w->known()->currentIndex(), cell);

        // Picking the unregistered card with the arrow keys turns Assign on, and Tab reaches it.
        QCOMPARE(walk(2), (QStringList{"removeButton", "connectedVolumesTableView"}));
        press(Qt::Key_Down);
        QCOMPARE(w->mounted()->selectedRow(), 1);
        QVERIFY(w->settings->assignLetterButton->isEnabled());
        QCOMPARE(walk(3), (QStringList{"assignLetterButton", "autoRenameCheckbox", "knownCamerasTableView"}));

        // The checkbox is a control like the others: Space ticks it and writes the option.
        QCOMPARE(walk(1, Qt::ShiftModifier), QStringList{"autoRenameCheckbox"});
        press(Qt::Key_Space);
        QVERIFY(w->settings->autoRenameCheckbox->isChecked());
        QVERIFY(w->app.autoRenameSelected);
        QCOMPARE(w->platform.defaults->values.value("autoRenameSelected"), QVariant(true));
    }

    void anEditedCellKeepsTab() {
        QVERIFY(openWithKeyboard());
        press(Qt::Key_Right); // the letter of the first camera
        press(Qt::Key_F2);
        SettingsCellEditor* editor = w->known()->openCellEditor();
        QVERIFY(editor);
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Z");
        press(Qt::Key_Tab);
        QTest::qWait(20);
        QCOMPARE(w->known()->openCellEditor(), editor);
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->text(), QStringLiteral("Z"));
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("A"));

        // Shift+Tab is no Tab command: it leaves the cell, back to its table, and so ends the edit.
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("Z"));
        QVERIFY(!w->known()->openCellEditor());
        QCOMPARE(QApplication::focusWidget(), w->known());
        QCOMPARE(walk(1), QStringList{"addButton"});
    }

    void addCameraAndAssignLetterByKeyboard() {
        QVERIFY(openWithKeyboard());
        QCOMPARE(walk(1), QStringList{"addButton"});
        press(Qt::Key_Space);
        auto* addCamera = w->settings->findChild<AddCameraViewController*>();
        QVERIFY(addCamera);
        QVERIFY(QTest::qWaitForWindowActive(addCamera));
        QTRY_COMPARE(QApplication::focusWidget(), addCamera->serialTextField);
        QTest::keyClicks(addCamera->serialTextField, "S5");
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), addCamera->letterTextField);
        QTest::keyClicks(addCamera->letterTextField, "E");
        press(Qt::Key_Return);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2", "S5"}));
        QTRY_VERIFY(!w->settings->findChild<AddCameraViewController*>());

        // Back in Settings where it was, on to the mounted cards; Down picks the unregistered card, Tab and Space
        // press Assign.
        QVERIFY(activate(w->settings.get()));
        QCOMPARE(QApplication::focusWidget(), w->settings->addButton);
        QCOMPARE(walk(2), (QStringList{"removeButton", "connectedVolumesTableView"}));
        press(Qt::Key_Down);
        QCOMPARE(walk(1), QStringList{"assignLetterButton"});
        press(Qt::Key_Space);
        AssignLetterViewController* sheet = w->settings->assignLetterViewController();
        QVERIFY(sheet->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QCOMPARE(sheet->serialNumberLabel->text(), QStringLiteral("S7"));
        QTRY_COMPARE(QApplication::focusWidget(), sheet->letterTextBox);
        QTest::keyClicks(sheet->letterTextBox, "G");
        press(Qt::Key_Return);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(w->serials(), (QStringList{"S1", "S2", "S5", "S7"}));
        QCOMPARE(w->cell(w->mounted(), 1, 1), QStringLiteral("G"));
    }

    void returnInTheCardsTablePressesAssign() {
        QVERIFY(openWithKeyboard());
        QCOMPARE(walk(3), (QStringList{"addButton", "removeButton", "connectedVolumesTableView"}));
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        AssignLetterViewController* sheet = w->settings->assignLetterViewController();
        QVERIFY(sheet->isVisible());
        // Escape leaves the sheet without assigning; back in Settings the keyboard is where it was.
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTRY_COMPARE(QApplication::focusWidget(), sheet->letterTextBox);
        press(Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        QVERIFY(activate(w->settings.get()));
        QCOMPARE(QApplication::focusWidget(), w->mounted());
    }
};

QTEST_MAIN(TestSettingsKeyboard)
#include "tst_settings_keyboard.moc"
