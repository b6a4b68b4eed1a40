// Editing a registered camera's serial or letter in its cell.

#include "tst_settings_support.h"

#include "platform/MessageBoxAlertPresenter.h"
#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/ContentWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// What a click lands on while a cell is being edited.
enum Target { KnownHeader, MountedHeader, AddButton, RemoveButton, AssignButton };
} // namespace

// Types into cells of the registered-camera table, ends the edit by Return, a click elsewhere or
// closing the window, and checks what reached the registry, the store and the events. The first
// keystroke records the row's camera in preEditGoPro, and the end of the edit uses that record to
// find the cameras to change. An empty text is refused silently and a duplicate with a modal
// alert; both leave the cell in editing. An accepted text goes into the cameras that share the
// recorded serial, is stored and is announced once. Cameras and cards are set up before open(),
// since rows follow that order.
class TestSettingsEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsWindow> w;

    // Each target gets a real mouse event, because the pending edit has to be ended by the press
    // itself and not by a direct call to the action.
    void click(Target target) {
        switch (target) {
        case KnownHeader:
            return clickHeader(w->known(), 1);
        case MountedHeader:
            return clickHeader(w->mounted(), 2);
        case AddButton:
            return QTest::mouseClick(w->settings->addButton, Qt::LeftButton);
        case RemoveButton:
            return QTest::mouseClick(w->settings->removeButton, Qt::LeftButton);
        case AssignButton:
            return QTest::mouseClick(w->settings->assignLetterButton, Qt::LeftButton);
        }
    }
    // Whether the click's own action ran: a sort, a view opened, a question asked.
    bool actionRan(Target target) const {
        // Each branch looks for a trace that stays behind: a sort descriptor, a child view or a
        // recorded sheet. Nothing resets these traces, so the answer is meaningful only for the
        // first action in a test.
        switch (target) {
        case KnownHeader:
            return w->known()->sortDescriptor().has_value();
        case MountedHeader:
            return w->mounted()->sortDescriptor().has_value();
        case AddButton:
            return w->settings->findChild<AddCameraViewController*>() != nullptr;
        case RemoveButton:
            return !w->platform.alerts->sheets.isEmpty();
        case AssignButton: {
            // A dismissed sheet controller stays a child of the window, so its existence alone
            // does not show that it is up.
            auto* sheet = w->settings->findChild<AssignLetterViewController*>();
            return sheet && sheet->isVisible();
        }
        }
        // Reached only with a value outside the enumerators, which a cast from int could produce.
        return false;
    }

    // Replaces the cell's text the way a user does: select all, then type.
    static void retype(SettingsCellEditor* editor, const QString& text) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        // Typing an empty string sends no key at all and would leave the old text in place, so
        // Backspace deletes the selection instead.
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, text);
    }

private slots:
    // Row 0 is S1 with A and row 1 is S2 with B. The tests edit mostly row 0, which makes "S2" and
    // "B" the values already in use.
    void init() {
        w = std::make_unique<SettingsWindow>();
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", QStringLiteral("B"));
    }
    void cleanup() { w.reset(); }

    void letterGoesIntoEveryCameraWithTheRowsSerial() {
        // The twin lands at index 2 and shares only the serial with row 0, so its letter C can
        // change only through the match by serial.
        GoProRef twin = w->registerCamera("S1", QStringLiteral("C"));
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, 1);
        QVERIFY(editor);
        retype(editor, "Z");
        // The record is taken when typing starts and keeps the old letter: it still says A while
        // the editor already shows Z.
        QVERIFY(w->settings->preEditGoPro);
        QCOMPARE(w->settings->preEditGoPro->cameraSerial, QStringLiteral("S1"));
        QCOMPARE(w->settings->preEditGoPro->cameraLetter, QStringLiteral("A"));
        QVERIFY(!w->settings->preEditGoPro->volumePath);
        QTest::keyClick(editor, Qt::Key_Return);
        // Polls instead of comparing once, so an edit that is applied in a later turn of the event
        // loop passes too.
        QTRY_COMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("Z"));
        QCOMPARE(twin->cameraLetter, QStringLiteral("Z"));
        QCOMPARE(w->registry().knownCameraList[1]->cameraLetter, QStringLiteral("B"));
        // Two cameras changed, but the edit is announced once.
        QCOMPARE(w->events.count(Events::knownCamerasChanged), 1);
        QCOMPARE(w->cell(w->known(), 0, 1), QStringLiteral("Z"));
        QVERIFY(!w->known()->openCellEditor());
        // Decodes the stored bytes afresh, which shows that the twin's letter was saved and not
        // merely changed in memory.
        const std::optional<GoProList> stored =
            KnownCamerasRepository::decodeCameraList(w->platform.defaults->values.value("cameraList").toByteArray());
        QVERIFY(stored);
        QCOMPARE((*stored)[2]->cameraLetter, QStringLiteral("Z"));
    }

    // Card i is mounted at /media/u/C followed by i. In the first row S9 is on cards 0 and 2, so
    // the expected path ends in C2; without a matching card, or without a card list, the path has
    // to become empty.
    void serialTakesThePathOfTheLastCardWithIt_data() {
        QTest::addColumn<QStringList>("cardSerials");
        QTest::addColumn<bool>("withCardList");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("two cards") << QStringList{"S9", "S3", "S9"} << true << std::optional<QString>("/media/u/C2");
        QTest::newRow("no card") << QStringList{"S3"} << true << std::optional<QString>();
        QTest::newRow("registry without card list") << QStringList{"S9"} << false << std::optional<QString>();
    }
    void serialTakesThePathOfTheLastCardWithIt() {
        QFETCH(QStringList, cardSerials);
        QFETCH(bool, withCardList);
        QFETCH(std::optional<QString>, path);
        // Both S1 cameras start with a stale path, so an edit that merely left the path alone
        // would be caught in the rows that expect none.
        w->registry().knownCameraList[0]->volumePath = QStringLiteral("/media/u/OLD");
        GoProRef twin = w->registerCamera("S1", QStringLiteral("C"));
        twin->volumePath = QStringLiteral("/media/u/OLD");
        for (int i = 0; i < cardSerials.size(); ++i)
            w->mountCard(cardSerials[i], std::nullopt, QStringLiteral("/media/u/C%1").arg(i));
        QVERIFY(w->open());
        // The list is dropped after open(), so it is the edit and not the opening of the window
        // that has to cope without it.
        if (!withCardList)
            w->registry().connectedVolumes.reset();
        SettingsCellEditor* editor = w->edit(0, 0);
        QVERIFY(editor);
        retype(editor, "S9");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w->serials(), (QStringList{"S9", "S2", "S9"}));
        QCOMPARE(w->registry().knownCameraList[0]->volumePath, path);
        QCOMPARE(twin->volumePath, path);
        // S2 was not part of the edit, so its path must stay unset.
        QCOMPARE(w->registry().knownCameraList[1]->volumePath, std::optional<QString>());
        QCOMPARE(w->events.count(Events::knownCamerasChanged), 1);
        QCOMPARE(w->storedSerials(), (QStringList{"S9", "S2", "S9"}));
    }

    // Retyping the same serial is not skipped as a no-op. It runs the full course, and since no
    // card is mounted, the lookup replaces the OLD path with none.
    void unchangedValueStillAppliesAndAnnounces() {
        w->registry().knownCameraList[0]->volumePath = QStringLiteral("/media/u/OLD");
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, 0);
        retype(editor, "S1"); // the edited camera is not among the others
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w->events.count(Events::knownCamerasChanged), 1);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        QCOMPARE(w->registry().knownCameraList[0]->volumePath, std::optional<QString>()); // looked up again
        QVERIFY(w->platform.alerts->modalAlerts.isEmpty());
    }

    void escapeAndTabDoNothingWhileEditing() {
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(1, 1);
        retype(editor, "Q");
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClick(editor, Qt::Key_Tab);
        // Gives a delayed close or commit time to happen; without the wait, the checks below could
        // pass too early.
        QTest::qWait(20);
        QCOMPARE(w->known()->openCellEditor(), editor);
        QCOMPARE(editor->text(), QStringLiteral("Q"));
        QVERIFY(editor->hasFocus());
        QCOMPARE(w->registry().knownCameraList[1]->cameraLetter, QStringLiteral("B"));
        QCOMPARE(w->events.names(), QStringList{});
        QVERIFY(w->settings->isVisible());
        // Return still ends the edit.
        QTest::keyClick(editor, Qt::Key_Return);
        // Shows that the ignored keys left the edit intact and did not block its regular end.
        QTRY_COMPARE(w->registry().knownCameraList[1]->cameraLetter, QStringLiteral("Q"));
    }

    // An empty message column means that no alert is expected: empty texts are refused silently,
    // duplicates with a warning. The edited row is S1 with A, so the duplicates are the values of
    // the other row.
    void refusedEndsKeepTheEditorOpen_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("informative");
        QTest::newRow("empty serial") << 0 << QString() << QString() << QString();
        QTest::newRow("empty letter") << 1 << QString() << QString() << QString();
        QTest::newRow("serial in use") << 0 << "S2"
                                       << "Serial number already in use."
                                       << "Enter a unique serial number.";
        QTest::newRow("letter in use") << 1 << "B"
                                       << "Camera letter already in use."
                                       << "Enter a unique camera letter.";
    }
    void refusedEndsKeepTheEditorOpen() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, informative);
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, column);
        retype(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets deferred work run before checking that nothing changed.
        QTest::qWait(20);
        QCOMPARE(w->known()->openCellEditor(), editor);
        QCOMPARE(editor->text(), typed);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("A"));
        QCOMPARE(w->events.names(), QStringList{});
        if (message.isEmpty()) {
            QVERIFY(w->platform.alerts->modalAlerts.isEmpty());
        } else {
            QCOMPARE(w->platform.alerts->modalAlerts.size(), 1);
            const Alert& alert = w->platform.alerts->modalAlerts.first();
            QCOMPARE(alert.messageText, message);
            QCOMPARE(alert.informativeText, informative);
            QCOMPARE(alert.style, AlertStyle::Warning);
            QCOMPARE(alert.buttons, QStringList{"OK"});
        }
        // A click elsewhere in the table is one more attempt, refused the same way; the row does not change.
        clickCell(w->known(), 1, 0);
        QCOMPARE(w->known()->openCellEditor(), editor);
        // Counts both attempts: for a duplicate, Return raised the first alert and the click the
        // second, while an empty text raises none either time.
        QCOMPARE(w->platform.alerts->modalAlerts.size(), message.isEmpty() ? 0 : 2);
        // The clicked row 1 must not become current, or the open editor would sit in a row that is
        // no longer the current one.
        QCOMPARE(w->known()->currentIndex().row(), 0);
    }

    void aRealMessageBoxLeavesTheCellInEditing() {
        // Swaps the recording presenter for one that shows real message boxes, which take focus
        // from the editor and run an event loop of their own.
        AlertPresenter::setShared(std::make_shared<MessageBoxAlertPresenter>());
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, 1);
        retype(editor, "B");
        QStringList shown;
        // Runs from a timer because the key press below does not return while the box is open. It
        // acts only on a message box and notes its text, so the list counts the alerts.
        const auto answer = [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->accept();
            }
        };
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, answer);
        // The timer keeps repeating to the end of the test, so an unexpected second box would also
        // be closed and counted instead of hanging the run.
        closer.start(20);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(shown, QStringList{"Camera letter already in use."});
        // The box takes focus from the cell, which could be mistaken for another end of the edit.
        // The wait leaves time for such a second alert to show up in the count.
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1); // one attempt, one alert
        QCOMPARE(w->known()->openCellEditor(), editor);
        QCOMPARE(editor->text(), QStringLiteral("B"));
        // The refused edit goes on in the same editor, and a valid letter then ends it without
        // another alert.
        retype(editor, "K");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("K"));
        QCOMPARE(shown.size(), 1);
    }

    void aRealMessageBoxOnAButtonPressKeepsTheButtonsAction() {
        // The alert's own event loop runs inside the press; the release that follows must not click the button.
        AlertPresenter::setShared(std::make_shared<MessageBoxAlertPresenter>());
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, 1);
        retype(editor, "B");
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->accept();
            }
        });
        closer.start(20);
        QTest::mouseClick(w->settings->addButton, Qt::LeftButton);
        // No polling is needed: the box opened and closed inside the mouse press, before
        // mouseClick returned.
        QCOMPARE(shown, QStringList{"Camera letter already in use."});
        QVERIFY(!w->settings->findChild<AddCameraViewController*>());
        QCOMPARE(w->known()->openCellEditor(), editor);
        // The offscreen platform does not hand activation back once the box is gone; a desktop does.
        w->settings->activateWindow();
        QTRY_VERIFY(editor->hasFocus()); // typing goes on in the cell
        retype(editor, "K");
        // The same click now meets a valid letter, so it applies the edit and then opens the view,
        // both before it returns.
        QTest::mouseClick(w->settings->addButton, Qt::LeftButton);
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("K"));
        QVERIFY(w->settings->findChild<AddCameraViewController*>());
        QCOMPARE(shown.size(), 1);
    }

    void aReloadWhileTheAlertIsUpEndsTheEdit() {
        // A card mounted while the duplicate alert waits for its answer: the reload takes the editor away while the
        // refused end is still on the stack.
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, 1);
        // The pointer turns null when the editor is deleted, which a raw pointer could not show.
        QPointer<SettingsCellEditor> alive(editor);
        retype(editor, "B");
        // Stands in for the box's event loop. The volume event is queued and delivered once
        // loop.exec() runs, so the reload happens while the refusal has not yet returned; the loop
        // quits after about 20 ms.
        w->platform.alerts->onModal = [](const Alert&) {
            QTimer::singleShot(0, [] { NotificationCenter::defaultCenter().post(Events::volumeConnected); });
            QEventLoop loop; // the alert's own event loop
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        };
        QTest::keyClick(editor, Qt::Key_Return);
        // Taken off at once, so that no later alert triggers another reload.
        w->platform.alerts->onModal = nullptr;
        QCOMPARE(w->platform.alerts->modalAlerts.size(), 1);
        // Polls because the editor may be deleted only in a later turn of the event loop.
        QTRY_VERIFY(!alive);
        QVERIFY(!w->known()->openCellEditor());
        // The edit ended through the reload and not through a commit, so the old letter stands and
        // no change is announced.
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("A"));
        QCOMPARE(w->events.count(Events::knownCamerasChanged), 0);
        // The table is usable again: a new edit of the same cell goes through.
        editor = w->edit(0, 1);
        QVERIFY(editor);
        retype(editor, "K");
        QTest::keyClick(editor, Qt::Key_Return);
        // Only a working commit gets this far: leftovers of the interrupted refusal would block
        // the second edit.
        QTRY_COMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("K"));
    }

    // Duplicates are compared exactly, so case and blanks count: "b" is not "B" and " S2" is not
    // "S2". A single blank is not an empty text either.
    void acceptedEntries_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letter in another case") << 1 << "b";
        QTest::newRow("letter with a trailing blank") << 1 << "B ";
        QTest::newRow("blank letter") << 1 << " ";
        QTest::newRow("serial with a leading blank") << 0 << " S2";
    }
    void acceptedEntries() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(0, column);
        retype(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w->events.count(Events::knownCamerasChanged), 1);
        const GoProRef& camera = w->registry().knownCameraList[0];
        // The text is stored as typed, neither trimmed nor changed in case.
        QCOMPARE(column == 0 ? camera->cameraSerial : *camera->cameraLetter, typed);
        QVERIFY(w->platform.alerts->modalAlerts.isEmpty());
    }

    // Rows 0 and 2 are both S1 with A. A camera that equals the record in serial and letter counts
    // as the edited one and not as another, so keeping S1 in row 2 raises no duplicate alert.
    void aTwinWithSerialAndLetterIsNoConflict() {
        w->registerCamera("S1", QStringLiteral("A"));
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(2, 0);
        retype(editor, "S1");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w->events.count(Events::knownCamerasChanged), 1);
        QVERIFY(w->platform.alerts->modalAlerts.isEmpty());
    }

    void aCameraWithoutLetterStaysAmongTheOthers() {
        // Its letter cell shows an empty text, which becomes the recorded letter: it no longer matches itself.
        w->registry().knownCameraList[1]->cameraLetter.reset();
        QVERIFY(w->open());
        SettingsCellEditor* editor = w->edit(1, 0);
        retype(editor, "S2");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        // The record holds an empty letter while the camera has none, so the two differ. The
        // camera counts as another one that already uses S2, and retyping its own serial is
        // refused.
        QCOMPARE(w->platform.alerts->modalAlerts.size(), 1);
        QCOMPARE(w->platform.alerts->modalAlerts.first().messageText, QStringLiteral("Serial number already in use."));
    }

    void aRefusedBeginChangesNothing() {
        QVERIFY(w->open(QSize(420, 520)));
        // The letter cell of the row is out of sight, so the row cannot be read when typing starts.
        w->known()->horizontalHeader()->setStretchLastSection(false);
        // With the first column 2000 pixels wide in a window of 420, the letter column lies
        // outside the viewport.
        w->known()->horizontalHeader()->resizeSection(0, 2000);
        QVERIFY(!w->known()->visibleCellText(0, 1));
        // This record names S2. If it survived the failed start, the end of the edit could be
        // applied to the wrong camera.
        w->settings->preEditGoPro = makeGoPro("S2", QStringLiteral("B"), std::nullopt); // left from an earlier edit
        SettingsCellEditor* editor = w->edit(0, 0);
        QVERIFY(editor);
        QPointer<SettingsCellEditor> alive(editor);
        // The first keystroke is what tries to read the row, so the edit fails here and not when
        // the editor opens.
        QTest::keyClicks(editor, "X");
        // The failed start clears the old record instead of keeping it.
        QVERIFY(!w->settings->preEditGoPro);
        // The editor may be deleted or merely hidden; either way it is gone for the user.
        QTRY_VERIFY(!alive || !alive->isVisible());
        QTest::qWait(20);
        QCOMPARE(w->serials(), (QStringList{"S1", "S2"}));
        QCOMPARE(w->registry().knownCameraList[1]->cameraLetter, QStringLiteral("B"));
        QCOMPARE(w->events.names(), QStringList{});
        // The typed X is discarded and the cell shows the registry's value again.
        QCOMPARE(w->cell(w->known(), 0, 0), QStringLiteral("S1"));
    }

    // A valid record is in place, so only the check of the passed object can stop the edit from
    // being applied. It has to hold for null and for an object that is not a text field.
    void anEndNoticeWithoutATextFieldDoesNothing() {
        QVERIFY(w->open());
        w->settings->preEditGoPro = makeGoPro("S1", QStringLiteral("A"), std::nullopt);
        QObject notAField;
        w->settings->controlTextDidEndEditing(nullptr);
        w->settings->controlTextDidEndEditing(&notAField);
        QCOMPARE(w->events.names(), QStringList{});
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, QStringLiteral("A"));
    }

    // A click on a header or a button ends the edit first, exactly as a click elsewhere in the table: a valid edit
    // is applied before the click's action, a refused one keeps the cell in editing and the action does not run.
    void pendingEditEndsBeforeTheClick_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("applied");
        // Kept apart from the applied column because the two differ for Assign: its valid edit is
        // applied, yet its action does not run.
        QTest::addColumn<bool>("actionRuns");
        QTest::addColumn<QStringList>("serials"); // the registry's order afterwards
        const QStringList unsorted{"S1", "S2"};
        const struct {
            Target target;
            const char* name;
            bool actionRunsAfterValidEdit;
            QStringList serialsAfterValidEdit;
        } targets[] = {
            // Sorted by letter after the edit: Z goes last.
            {KnownHeader, "registered table's header", true, {"S2", "S1"}},
            {MountedHeader, "mounted table's header", true, unsorted},
            {AddButton, "Add Camera", true, unsorted},
            {RemoveButton, "Remove", true, unsorted},
            // The reload that shows the applied edit turns Assign off, as every reload does.
            {AssignButton, "Assign Letter", false, unsorted},
        };
        // Five targets with three texts each give 15 rows. The target travels as an int and is
        // cast back in the test.
        for (const auto& t : targets) {
            QTest::addRow("%s, valid", t.name)
                << int(t.target) << "Z" << true << t.actionRunsAfterValidEdit << t.serialsAfterValidEdit;
            // After a refusal the order stays unsorted even for the header, because the sort must
            // not run.
            QTest::addRow("%s, letter in use", t.name) << int(t.target) << "B" << false << false << unsorted;
            QTest::addRow("%s, empty", t.name) << int(t.target) << "" << false << false << unsorted;
        }
    }
    void pendingEditEndsBeforeTheClick() {
        QFETCH(int, target);
        QFETCH(QString, typed);
        QFETCH(bool, applied);
        QFETCH(bool, actionRuns);
        QFETCH(QStringList, serials);
        w->mountCard("S7", std::nullopt, "/media/u/CARD");
        w->mountCard("S8", std::nullopt, "/media/u/OTHER");
        QVERIFY(w->open());
        // Selecting a card turns Assign on. Otherwise its refused rows would pass merely because
        // the button was off.
        clickCell(w->mounted(), 0, 0);
        QVERIFY(w->settings->assignLetterButton->isEnabled());
        SettingsCellEditor* editor = w->edit(0, 1);
        QVERIFY(editor);
        retype(editor, typed);
        const bool duplicate = typed == "B";
        // Whatever the click's action does, the alert comes before it.
        bool ranBeforeAlert = false;
        // Looks at the action's traces at the moment the alert comes up. A check after the click
        // could not tell whether the action ran before or after it.
        w->platform.alerts->onModal = [&](const Alert&) { ranBeforeAlert = actionRan(Target(target)); };

        click(Target(target));

        QCOMPARE(w->platform.alerts->modalAlerts.size(), duplicate ? 1 : 0);
        QVERIFY(!ranBeforeAlert);
        QCOMPARE(actionRan(Target(target)), actionRuns);
        QCOMPARE(w->serials(), serials);
        // Looks the camera up by its serial because a sort moves it: with S2, S1 the edited camera
        // is at index 1, otherwise at 0.
        const GoProRef edited = w->registry().knownCameraList[serials.indexOf("S1")];
        QCOMPARE(edited->cameraLetter, applied ? QStringLiteral("Z") : QStringLiteral("A"));
        if (applied) {
            QVERIFY(!w->known()->openCellEditor());
            const std::optional<GoProList> stored = KnownCamerasRepository::decodeCameraList(
                w->platform.defaults->values.value("cameraList").toByteArray());
            QVERIFY(stored);
            QCOMPARE((*stored)[serials.indexOf("S1")]->cameraLetter, QStringLiteral("Z"));
            // The question has to name the new letter, which shows that the edit was applied
            // before Remove collected its rows.
            if (Target(target) == RemoveButton)
                QCOMPARE(w->platform.alerts->sheets[0].alert.informativeText, QStringLiteral("Z: S1"));
        } else {
            // A refused edit keeps the same editor with the typed text, so the user can correct it
            // in place.
            QCOMPARE(w->known()->openCellEditor(), editor);
            QCOMPARE(editor->text(), typed);
            QCOMPARE(w->events.names(), QStringList{});
        }
        w->platform.alerts->onModal = nullptr;
    }

    // Closing the window ends the edit the same way; an edit that cannot end is dropped and the window closes.
    void closingEndsThePendingEdit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("letter"); // the edited camera's letter afterwards
        QTest::addColumn<int>("alerts");
        QTest::newRow("valid") << "Z"
                               << "Z" << 0;
        QTest::newRow("letter in use") << "B"
                                       << "A" << 1;
        QTest::newRow("empty") << ""
                               << "A" << 0;
    }
    void closingEndsThePendingEdit() {
        QFETCH(QString, typed);
        QFETCH(QString, letter);
        QFETCH(int, alerts);
        // As the status item opens it: the controller inside a window of its own.
        auto* controller =
            Storyboard::main().instantiateController<SettingsViewController>(QStringLiteral("settingsViewController"));
        QVERIFY(controller);
        // The fixture now points at the new controller, so its helpers work on the table inside
        // this window.
        w->settings.reset(controller);
        QPointer<ContentWindow> window = ContentWindow::windowWithContentViewController(controller);
        // Keeps the window alive across close(), so that its state can still be read afterwards.
        WindowRef held(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        SettingsCellEditor* editor = w->edit(0, 1);
        QVERIFY(editor);
        retype(editor, typed);
        // Both recorders are emptied after the typing, so the counts below cover only what closing
        // does.
        w->platform.defaults->writes.clear();
        w->events.clear();

        // A close that an edit had vetoed would return false here.
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(w->platform.alerts->modalAlerts.size(), alerts);
        QCOMPARE(w->registry().knownCameraList[0]->cameraLetter, letter);
        QCOMPARE(w->registry().knownCameraList[1]->cameraLetter, QStringLiteral("B"));
        QCOMPARE(w->events.count(Events::knownCamerasChanged), letter == "Z" ? 1 : 0);
        // The list is written once for the valid edit and not at all for a dropped one.
        QCOMPARE(w->cameraListWrites(), letter == "Z" ? 1 : 0);
        QVERIFY(!w->known()->openCellEditor());
        // The closing notice comes last, so its listeners already see the result of the edit.
        QVERIFY(w->events.names().endsWith(Events::windowWillClose));

        // The window owns its content: let it go with it.
        w->settings.release();
        // The fixture has to let go of the controller before this point: the window deletes its
        // content, and a second owner would delete it again.
        held.reset();
        QTRY_VERIFY(!window);
    }

    void cardsAreNotEditable() {
        w->mountCard("S7", std::nullopt, "/media/u/CARD");
        QVERIFY(w->open());
        clickCell(w->mounted(), 0, 0);
        // A double click follows the plain one, since it is the usual way to start editing a cell.
        QTest::mouseDClick(w->mounted()->viewport(), Qt::LeftButton, {}, cellCenter(w->mounted(), 0, 0));
        QVERIFY(!w->mounted()->openCellEditor());
        // Looks at the cell itself too, in case a widget sits there that openCellEditor() does not
        // report.
        QVERIFY(!w->mounted()->indexWidget(w->mounted()->model()->index(0, 0)));
    }
};

QTEST_MAIN(TestSettingsEditing)
#include "tst_settings_editing.moc"
