// The Settings window's tables, sorting, the Assign button's state, saving and the renaming option.

#include "tst_settings_support.h"

#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

using Reload = std::function<void(SettingsWindow&)>;
// Test data columns are stored as QVariant, so addColumn and QFETCH need this type registered. It
// has to stand before their first use with Reload.
Q_DECLARE_METATYPE(Reload)

class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingsWindow> w;

private slots:
    // The window is not opened here: each test first fills the registry and the card list as it
    // needs them and then calls open().
    void init() { w = std::make_unique<SettingsWindow>(); }
    void cleanup() { w.reset(); }

    // Compares the cells with the two lists, first as they stand on opening and then after the
    // lists have changed and an event has been posted.
    void showsBothListsAsTheyStand() {
        w->registerCamera("S1", QStringLiteral("A"));
        w->registerCamera("S2", std::nullopt);
        w->mountCard("S1", QStringLiteral("A"), "/media/u/GOPRO_A");
        w->mountCard("S9", std::nullopt, "/media/u/CARD");
        w->mountCard("S8", QStringLiteral("NONE"), "/media/u/OTHER");
        QVERIFY(w->open());

        QCOMPARE(w->known()->objectName(), QStringLiteral("knownCamerasTableView"));
        QCOMPARE(w->mounted()->objectName(), QStringLiteral("connectedVolumesTableView"));
        // The same two model objects are read again after the reload further down, so a reload
        // must keep them.
        QAbstractItemModel* known = w->known()->model();
        QAbstractItemModel* mounted = w->mounted()->model();
        QCOMPARE(known->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Serial Number"));
        QCOMPARE(mounted->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Camera Letter"));
        QCOMPARE(known->rowCount(), 2);
        QCOMPARE(mounted->rowCount(), 3);
        QCOMPARE(w->cell(w->known(), 0, 0), QStringLiteral("S1"));
        QCOMPARE(w->cell(w->known(), 0, 1), QStringLiteral("A"));
        // A registered camera without a letter shows an empty cell, while a card without one shows
        // NONE below.
        QCOMPARE(w->cell(w->known(), 1, 1), QString());
        QCOMPARE(w->cell(w->mounted(), 0, 2), QStringLiteral("/media/u/GOPRO_A"));
        // A card without a letter and one lettered "NONE" look alike.
        QCOMPARE(w->cell(w->mounted(), 1, 1), QStringLiteral("NONE"));
        QCOMPARE(w->cell(w->mounted(), 2, 1), QStringLiteral("NONE"));
        QCOMPARE(w->platform.analytics->events, QStringList{"Settings window opened"});

        // The tables read the lists at each call; the next reload shows a change.
        w->registerCamera("S3", QStringLiteral("C"));
        // Removing an entry directly posts nothing, so the event is posted by hand. One
        // volumeChanged refreshes both tables: three cameras, two cards, and S9 moves up to row 0.
        w->cards().connectedVolumesList.removeFirst();
        NotificationCenter::defaultCenter().post(Events::volumeChanged);
        QCOMPARE(known->rowCount(), 3);
        QCOMPARE(mounted->rowCount(), 2);
        QCOMPARE(w->cell(w->mounted(), 0, 0), QStringLiteral("S9"));
    }

    // Counts the writes of the camera list to tell which events save it and when saving ends.
    void savesOnEveryRegistryChangeWhileItExists() {
        w->registerCamera("S1", QStringLiteral("A"));
        QVERIFY(w->open());
        // Neither filling the registry beforehand nor opening the window writes the list.
        QCOMPARE(w->cameraListWrites(), 0);
        w->registry().addCamera(makeGoPro("S2", QStringLiteral("B"), std::nullopt));
        QCOMPARE(w->storedSerials(), (QStringList{"S1", "S2"}));
        QCOMPARE(w->known()->model()->rowCount(), 2);
        NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
        // One write for addCamera, which posts the event itself, and one for the bare post, which
        // saves even though the list is unchanged.
        QCOMPARE(w->cameraListWrites(), 2);
        // Other events reload without saving.
        NotificationCenter::defaultCenter().post(Events::volumeConnected);
        QCOMPARE(w->cameraListWrites(), 2);

        // Destroying the window ends the saving: S3 enters the registry, but the stored list stays
        // at S1, S2. Merely closing it does not, as closingAnnouncesTheWindowAndTheSizeIsFixed
        // shows.
        w->settings.reset();
        w->registry().addCamera(makeGoPro("S3", QStringLiteral("C"), std::nullopt));
        QCOMPARE(w->cameraListWrites(), 2);
        QCOMPARE(w->storedSerials(), (QStringList{"S1", "S2"}));
    }

    // An empty registry is written as an empty JSON array, so a list that has lost its last camera
    // does not leave old entries in the settings.
    void emptyListsStillSave() {
        QVERIFY(w->open());
        QCOMPARE(w->known()->model()->rowCount(), 0);
        QCOMPARE(w->mounted()->model()->rowCount(), 0);
        NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
        QCOMPARE(w->platform.defaults->values.value("cameraList").toByteArray(), QByteArray("[]"));
    }

    // Each row lists the columns clicked, in order, with the registry order and header arrow
    // expected after the last click.
    void headerClicksSortTheRegistryStably_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<Qt::SortOrder>("indicator");
        // Letters B, A, B, A: equal letters keep their order in both directions.
        QTest::newRow("letter once") << QList<int>{1} << QStringList{"S2", "S4", "S1", "S3"} << Qt::AscendingOrder;
        // Descending order puts the B cameras first but keeps S1 before S3 and S2 before S4.
        // Simply reversing the ascending result would give S3, S1, S4, S2.
        QTest::newRow("letter twice") << QList<int>{1, 1} << QStringList{"S1", "S3", "S2", "S4"} << Qt::DescendingOrder;
        QTest::newRow("letter thrice") << QList<int>{1, 1, 1} << QStringList{"S2", "S4", "S1", "S3"}
                                       << Qt::AscendingOrder;
        QTest::newRow("serial twice") << QList<int>{0, 0} << QStringList{"S4", "S3", "S2", "S1"} << Qt::DescendingOrder;
        // Clicking another column starts with ascending order again; only a repeated click on the
        // same column flips it.
        QTest::newRow("letter, then serial")
            << QList<int>{1, 0} << QStringList{"S1", "S2", "S3", "S4"} << Qt::AscendingOrder;
    }
    // Sorting reorders the registry's own list and not just the view of it, so the list, the saved
    // copy and the table must all show the same order.
    void headerClicksSortTheRegistryStably() {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        QFETCH(Qt::SortOrder, indicator);
        w->registerCamera("S1", QStringLiteral("B"));
        w->registerCamera("S2", QStringLiteral("A"));
        w->registerCamera("S3", QStringLiteral("B"));
        w->registerCamera("S4", QStringLiteral("A"));
        QVERIFY(w->open());
        for (int column : clicks)
            clickHeader(w->known(), column);
        QCOMPARE(w->serials(), order);
        QCOMPARE(w->storedSerials(), order);
        QCOMPARE(w->cell(w->known(), 0, 0), order.first());
        // Each click announces one change; that event is what makes the window save the new order.
        QCOMPARE(w->events.count(Events::knownCamerasChanged), clicks.size());
        QCOMPARE(w->known()->horizontalHeader()->sortIndicatorSection(), clicks.last());
        QCOMPARE(w->known()->horizontalHeader()->sortIndicatorOrder(), indicator);
        // The descriptor must agree with the arrow in the header.
        QCOMPARE(w->known()->sortDescriptor()->ascending, indicator == Qt::AscendingOrder);
    }

    // The same clicks on the card table reorder the card list, but cards are not part of the saved
    // camera list, so nothing may be written.
    void headerClicksSortTheCardsWithoutSaving() {
        w->mountCard("S1", QStringLiteral("A"), "/media/u/C");
        w->mountCard("S2", QStringLiteral("B"), "/media/u/A");
        w->mountCard("S3", QStringLiteral("C"), "/media/u/B");
        QVERIFY(w->open());
        clickHeader(w->mounted(), 2);
        // The paths end in C, A, B, so ascending order is A, B, C, which is S2, S3, S1.
        QCOMPARE(w->cardSerials(), (QStringList{"S2", "S3", "S1"}));
        QCOMPARE(w->cell(w->mounted(), 0, 2), QStringLiteral("/media/u/A"));
        clickHeader(w->mounted(), 2);
        QCOMPARE(w->cardSerials(), (QStringList{"S1", "S3", "S2"}));
        // A first click on the letter column: ascending again, although the path column was last
        // sorted descending.
        clickHeader(w->mounted(), 1);
        QCOMPARE(w->cardSerials(), (QStringList{"S1", "S2", "S3"}));
        // One event for each of the three clicks.
        QCOMPARE(w->events.count(Events::connectedVolumesChanged), 3);
        QCOMPARE(w->cameraListWrites(), 0);
    }

    // Assign is on for a selected card whose serial is not in the registry. The three cards cover
    // a registered serial, an unknown one and one that differs from S1 only in case.
    void assignFollowsTheSelectedCard() {
        w->registerCamera("S1", QStringLiteral("A"));
        w->mountCard("S1", QStringLiteral("A"), "/media/u/GOPRO_A");
        w->mountCard("S7", std::nullopt, "/media/u/CARD");
        w->mountCard("s1", std::nullopt, "/media/u/LOWER");
        QVERIFY(w->open());
        QPushButton* assign = w->settings->assignLetterButton;
        // The cards are there, but none is selected yet.
        QVERIFY(!assign->isEnabled());

        clickCell(w->mounted(), 1, 0); // unregistered
        QVERIFY(assign->isEnabled());
        QVERIFY(assign->isDefault());
        clickCell(w->mounted(), 0, 2); // registered
        QVERIFY(!assign->isEnabled());
        QVERIFY(!assign->isDefault());
        clickCell(w->mounted(), 2, 1); // differs only in case: not registered
        QVERIFY(assign->isEnabled());
        QVERIFY(assign->isDefault());

        // A selection in the registered table leaves Assign alone.
        clickCell(w->known(), 0, 0);
        QVERIFY(assign->isEnabled());

        // Clearing the selection disables Assign and leaves its Return key as it was.
        w->mounted()->clearSelection();
        QVERIFY(!assign->isEnabled());
        QVERIFY(assign->isDefault());
    }

    // Each row changes the registry while S1 and S3 are selected. The expected values are serials
    // and not row numbers, because the selection has to stay with the cameras when their rows
    // move.
    void selectionFollowsTheCameras_data() {
        QTest::addColumn<Reload>("change");
        QTest::addColumn<QStringList>("selected"); // serials of the selected rows afterwards, in row order
        QTest::addColumn<QString>("current");
        // S1 and S3 are selected, S3 is the current row; letters C, A, B.
        QTest::newRow("sorted by letter")
            << Reload([](SettingsWindow& w) { clickHeader(w.known(), 1); }) << QStringList{"S3", "S1"} << "S3";
        // The first click gives S2, S3, S1 and the second S1, S3, S2, so S1 stands before S3
        // again. The selection has to survive two reloads in a row.
        QTest::newRow("sorted twice") << Reload([](SettingsWindow& w) {
            clickHeader(w.known(), 1);
            clickHeader(w.known(), 1);
        }) << QStringList{"S1", "S3"} << "S3";
        QTest::newRow("one of them removed")
            << Reload([](SettingsWindow& w) { w.registry().removeCameras({w.registry().knownCameraList[0]}); })
            << QStringList{"S3"} << "S3";
        // Only S2 is left. It becomes the current row without being selected: the current row
        // falls back to a remaining camera, the selection does not.
        QTest::newRow("both removed") << Reload([](SettingsWindow& w) {
            // Both records go in one call, so indexes 0 and 2 are read before the list shrinks.
            w.registry().removeCameras({w.registry().knownCameraList[0], w.registry().knownCameraList[2]});
        }) << QStringList{} << "S2";
        QTest::newRow("a camera added before them") << Reload([](SettingsWindow& w) {
            // Inserted directly, because a camera added through the registry goes to the end. S0
            // pushes S1 and S3 from rows 0 and 2 to rows 1 and 3, and the event is posted by hand
            // to reload the table.
            w.registry().knownCameraList.prepend(makeGoPro("S0", QStringLiteral("D"), std::nullopt));
            NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
        }) << QStringList{"S1", "S3"} << "S3";
    }
    void selectionFollowsTheCameras() {
        QFETCH(Reload, change);
        QFETCH(QStringList, selected);
        QFETCH(QString, current);
        w->registerCamera("S1", QStringLiteral("C"));
        w->registerCamera("S2", QStringLiteral("A"));
        w->registerCamera("S3", QStringLiteral("B"));
        QVERIFY(w->open());
        clickCell(w->known(), 0, 0);
        // The plain click selected S1 alone; with Ctrl held, this one adds S3 and makes it the
        // current row.
        clickCell(w->known(), 2, 0, Qt::ControlModifier);

        change(*w);
        QStringList selectedSerials;
        // Turns the selected rows back into serials through the cells on show, so the result can
        // be compared whatever the order is now.
        for (int row : w->known()->selectedRowIndexes())
            selectedSerials.append(w->cell(w->known(), row, 0));
        QCOMPARE(selectedSerials, selected);
        // The current row is tracked apart from the selection, so it is checked on its own.
        QCOMPARE(w->cell(w->known(), w->known()->currentIndex().row(), 0), current);
    }

    // Unlike the registered cameras, a selected card is let go at each reload, whatever caused it.
    // Each row triggers a reload in another way; the test then checks that Assign is off, that
    // nothing is selected and that the current row is still the card's.
    void everyReloadDisablesAssignAndUnselectsTheCard_data() {
        QTest::addColumn<int>("cards"); // the first is registered when there are two
        QTest::addColumn<Reload>("reload");
        QTest::addColumn<int>("rowAfter"); // where the unregistered card is then
        QTest::newRow("volume changed, one card")
            << 1 << Reload([](SettingsWindow&) { NotificationCenter::defaultCenter().post(Events::volumeChanged); })
            << 0;
        // The digit 3 sorts before the G of GOPRO_A, so the unregistered card moves from row 1 to
        // row 0.
        QTest::newRow("sorted by path") << 2 << Reload([](SettingsWindow& w) { clickHeader(w.mounted(), 2); }) << 0;
        // The new card S9 goes behind the others, so S7 stays in row 1. The event is posted by
        // hand to trigger the reload.
        QTest::newRow("card mounted") << 2 << Reload([](SettingsWindow& w) {
            w.mountCard("S9", std::nullopt, "/media/u/NEW");
            NotificationCenter::defaultCenter().post(Events::volumeConnected);
        }) << 1;
        // Sorting the other table doesn't move the cards, but its event reloads this table too, so
        // Assign still goes off.
        QTest::newRow("registry sorted") << 2 << Reload([](SettingsWindow& w) { clickHeader(w.known(), 0); }) << 1;
    }
    void everyReloadDisablesAssignAndUnselectsTheCard() {
        QFETCH(int, cards);
        QFETCH(Reload, reload);
        QFETCH(int, rowAfter);
        if (cards == 2) {
            w->registerCamera("S1", QStringLiteral("A"));
            w->mountCard("S1", QStringLiteral("A"), "/media/u/GOPRO_A");
        }
        w->mountCard("S7", std::nullopt, "/media/u/3A1F-0C2B");
        QVERIFY(w->open());
        QPushButton* assign = w->settings->assignLetterButton;
        // The unregistered card is mounted last, so it is in row 0 when alone and in row 1 when
        // there are two.
        clickCell(w->mounted(), cards - 1, 0);
        QVERIFY(assign->isEnabled());

        reload(*w);
        QVERIFY(!assign->isEnabled());
        // A reload also takes the Return key away from Assign, whereas clearing the selection by
        // hand leaves it, as assignFollowsTheSelectedCard shows.
        QVERIFY(!assign->isDefault());
        // The selection goes with it, so the highlight never claims a card that Assign is off for.
        QCOMPARE(w->mounted()->selectedRow(), -1);
        QCOMPARE(w->cell(w->mounted(), rowAfter, 0), QStringLiteral("S7"));
        QCOMPARE(w->mounted()->currentIndex().row(), rowAfter); // the keyboard's place stays on the card

        // Clicking the card again is a selection change: Assign comes back.
        clickCell(w->mounted(), rowAfter, 0);
        QVERIFY(assign->isEnabled());
        QVERIFY(assign->isDefault());
    }

    // Presses Return in the card table, first on a registered card and then on an unregistered
    // one, so the key has to reach Assign from the table through the default button.
    void returnPressesAssignOnlyWhileItIsTheDefault() {
        w->registerCamera("S1", QStringLiteral("A"));
        w->mountCard("S1", QStringLiteral("A"), "/media/u/GOPRO_A");
        w->mountCard("S7", std::nullopt, "/media/u/CARD");
        QVERIFY(w->open());
        clickCell(w->mounted(), 0, 0);
        QTest::keyClick(w->mounted(), Qt::Key_Return);
        // Accepts a sheet that exists but is hidden, since only showing it would mean that Return
        // had pressed Assign.
        QVERIFY(!w->settings->findChild<AssignLetterViewController*>() ||
                !w->settings->findChild<AssignLetterViewController*>()->isVisible());
        clickCell(w->mounted(), 1, 0);
        QTest::keyClick(w->mounted(), Qt::Key_Return);
        auto* sheet = w->settings->findChild<AssignLetterViewController*>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // The sheet was given the card selected at the time of the key press.
        QCOMPARE(sheet->serialNumberLabel->text(), QStringLiteral("S7"));
    }

    // Assign looks for the selected card's serial among the cells on show, so a selected row
    // scrolled out of view is treated as having none. The test selects such a row and expects
    // Assign to go off and its handler to present nothing.
    void aSelectedCardOutOfSightCountsAsMissing() {
        // Forty rows are more than the table shows at once, so the last one is out of sight while
        // the table stands at the top.
        for (int i = 0; i < 40; ++i)
            w->mountCard(QStringLiteral("S%1").arg(i), std::nullopt, QStringLiteral("/media/u/C%1").arg(i));
        QVERIFY(w->open());
        clickCell(w->mounted(), 0, 0);
        QVERIFY(w->settings->assignLetterButton->isEnabled());
        // Makes sure that row 39 really is off screen; otherwise the checks below would prove
        // nothing.
        QVERIFY(!w->mounted()->visibleCellText(39, 0));
        QAbstractItemModel* m = w->mounted()->model();
        // Selecting through the selection model doesn't scroll the row into view, as moving the
        // current row there would. ClearAndSelect drops row 0 from the selection.
        w->mounted()->selectionModel()->select(m->index(39, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(!w->settings->assignLetterButton->isEnabled());
        QVERIFY(w->settings->assignLetterButton->isDefault()); // unchanged
        // Calls the handler directly, since a click on a disabled button would not reach it. It
        // must find no card by itself and create no sheet.
        w->settings->assignButtonClicked();
        QVERIFY(!w->settings->findChild<AssignLetterViewController*>());
    }

    void checkboxShowsAndWritesTheOption() {
        // Set before opening, so the ticked box shows that the window reads the option from the
        // application.
        w->app.autoRenameSelected = true;
        QVERIFY(w->open());
        QCheckBox* box = w->settings->autoRenameCheckbox;
        QVERIFY(box->isChecked());
        // Clicks near the left edge, where the tick box is drawn. The middle of a wide checkbox
        // can lie beyond its label, where clicks are ignored.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!w->app.autoRenameSelected);
        QCOMPARE(w->platform.defaults->values.value("autoRenameSelected"), QVariant(false));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(w->app.autoRenameSelected);
        QCOMPARE(w->platform.defaults->values.value("autoRenameSelected"), QVariant(true));
        // The option is stored on its own: no event is posted, so the camera list isn't saved
        // either.
        QCOMPARE(w->events.names(), QStringList{});
        QCOMPARE(w->cameraListWrites(), 0);
    }

    void checkboxDoesNothingWithoutTheApplicationDelegate() {
        QVERIFY(w->open());
        // Removed only after opening, so the window is built as usual and just the click and the
        // update have to do without a delegate.
        Application::setDelegate(nullptr);
        QCheckBox* box = w->settings->autoRenameCheckbox;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // The click ticks the box, but there is no application object to pass the value to, so
        // neither the option nor the stored settings change.
        QVERIFY(!w->app.autoRenameSelected);
        QVERIFY(!w->platform.defaults->values.contains("autoRenameSelected"));
        // With nothing to read the option from, the update leaves the box alone and doesn't untick
        // it.
        w->settings->updateAutoRenameCheckbox();
        QVERIFY(box->isChecked()); // left as the click made it
    }

    void closingAnnouncesTheWindowAndTheSizeIsFixed() {
        QVERIFY(w->open());
        QCOMPARE(w->settings->minimumSize(), w->settings->maximumSize());
        w->settings->close();
        // Closing posts this one event. It carries the window's name under windowKey, which is how
        // an observer can tell which window is going.
        QCOMPARE(w->events.names(), QStringList{Events::windowWillClose});
        QCOMPARE(w->events.events.first().textValue(Events::windowKey), QStringLiteral("Settings"));
        // Its subscriptions outlive the window: it still saves.
        w->registry().addCamera(makeGoPro("S1", QStringLiteral("A"), std::nullopt));
        QCOMPARE(w->storedSerials(), QStringList{"S1"});
    }

    // Follows the Add button through to the end: a new view over Settings, a camera typed in and
    // added, the view gone, and a second view on the next click.
    void addCameraButtonOpensANewViewWithTheRegistry() {
        QVERIFY(w->open());
        QTest::mouseClick(w->settings->addButton, Qt::LeftButton);
        auto* view = w->settings->findChild<AddCameraViewController*>();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        // The view is a child of Settings, which is how findChild finds it, but still a window of
        // its own. Window modality blocks Settings while the view is up.
        QVERIFY(view->isWindow());
        QCOMPARE(view->windowModality(), Qt::WindowModal);
        // Both must hold the same registry object: Settings shows and saves a camera from the view
        // only if it lands in the registry that Settings uses.
        QCOMPARE(view->knownCamerasRepository, w->app.knownCamerasRepository);
        QCOMPARE(w->platform.analytics->events, (QStringList{"Settings window opened", "Add Camera view opened"}));

        QTest::keyClicks(view->serialTextField, "S5");
        QTest::keyClicks(view->letterTextField, "E");
        QTest::mouseClick(view->addCameraButton, Qt::LeftButton);
        // Adding posts the registry's change event, so the list, the saved copy and the table are
        // all up to date without waiting for the event loop.
        QCOMPARE(w->serials(), QStringList{"S5"});
        QCOMPARE(w->storedSerials(), QStringList{"S5"});
        QCOMPARE(w->cell(w->known(), 0, 1), QStringLiteral("E"));
        // The closed view is deleted from the event loop, so this waits until it is gone before
        // the button is pressed again.
        QTRY_VERIFY(!w->settings->findChild<AddCameraViewController*>());

        QTest::mouseClick(w->settings->addButton, Qt::LeftButton);
        // The second click counts as another opening, because a new view is built for it.
        QCOMPARE(w->platform.analytics->events.count("Add Camera view opened"), 2);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
