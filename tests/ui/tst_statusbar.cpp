/*
 * Drives the status bar manager through its menu, through posted notifications and through its
 * windows, and checks which entries it shows and which windows it holds. Each test starts with a
 * new AppDelegate over in-memory services, whose manager already has a menu. For the menu, a test
 * changes the card list, posts a card event and lets the event loop turn before it looks. For
 * windows, being forgotten by the manager and being destroyed are two steps: the first shows in
 * settingsWindow and aboutWindow at once, the second only after flushDeletes().
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "platform/StatusItem.h"
#include "platform/Updater.h"
#include "ui/AboutViewController.h"
#include "ui/ContentWindow.h"
#include "ui/SettingsViewController.h"
#include "ui/StatusBarManager.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Records what the manager does with its status item; can pretend the item has no button.
class RecordingStatusItem : public StatusItem {
public:
    explicit RecordingStatusItem(bool button) : button_(button) {}
    bool hasButton() const override { return button_; }
    // The count tells an image that was never set from one set once or repeatedly, which image()
    // alone can't.
    void setImage(const QIcon& image) override {
        image_ = image;
        ++imagesSet;
    }
    QIcon image() const override { return image_; }
    // Keeps the pointer only; the menu belongs to the manager.
    void setMenu(QMenu* menu) override { menu_ = menu; }
    QMenu* menu() const override { return menu_; }
    // An empty rectangle: this item has no place on a screen.
    QRect geometry() const override { return {}; }
    int imagesSet = 0;

private:
    bool button_;
    QIcon image_;
    QMenu* menu_ = nullptr;
};

// Hands each item over to the caller and keeps a plain pointer to the newest, which is valid only
// as long as the caller keeps that item. withButton is read when an item is made, so changing it
// leaves earlier items as they were.
class RecordingStatusBar : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItem() override {
        auto item = std::make_unique<RecordingStatusItem>(withButton);
        // Taken before the return, which moves the ownership away.
        last = item.get();
        return item;
    }
    bool withButton = true;
    RecordingStatusItem* last = nullptr;
};

// Counts the requests and does nothing else, so a test can tell which updater a menu entry
// reached.
class RecordingUpdater : public Updater {
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

using Cards = QList<std::pair<std::optional<QString>, QString>>;

const QString separator = QStringLiteral("-");

// Separators are written as a dash, so one list comparison checks titles, order and grouping
// together.
QStringList menuTitles(const QMenu* menu) {
    QStringList titles;
    for (const QAction* a : menu->actions())
        titles.append(a->isSeparator() ? separator : a->text());
    return titles;
}

// Six entries, separators included, that end the menu whatever cards are mounted.
const QStringList fixedEntries{StatusBarManager::configurationTitle,   separator, StatusBarManager::aboutTitle,
                               StatusBarManager::checkForUpdatesTitle, separator, StatusBarManager::quitTitle};

// The first entry with exactly this title, or null if there is none.
QAction* entry(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// Visible windows only: a closed one that still waits for its deletion may be among the top-level
// widgets but isn't counted.
QList<ContentWindow*> contentWindows() {
    QList<ContentWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ContentWindow*>(w); c && c->isVisible())
            out.append(c);
    return out;
}

// Card events rebuild the menu once the current turn of the event loop is over.
void settle() {
    QCoreApplication::processEvents();
}

// Counts the entries added to a menu: one rebuild adds each entry once.
class AddedEntries : public QObject {
public:
    // Watches this one menu object, so it counts a rebuild only if the manager refills the same
    // menu.
    explicit AddedEntries(QMenu* menu) { menu->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for an added action and 0 for any other event.
        count += event->type() == QEvent::ActionAdded;
        // False passes the event on, so the menu still handles it.
        return false;
    }
};

// Two passes are needed: the first runs queued work, which may itself ask for deletions, and
// processEvents() alone does not carry out deletions asked for with deleteLater() here. The second
// delivers exactly those.
void flushDeletes() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class StatusBarManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // Declared after the platform, so it is destroyed before the services it was built over.
    std::unique_ptr<AppDelegate> app;

    StatusBarManager& manager() { return *app->statusBarManager; }
    // Looked up anew at each call, because some tests replace the whole delegate and its manager
    // with it.
    QMenu* menu() { return manager().statusItem->menu(); }
    // Changes the list and posts nothing; the menu stays as it was until a card event follows. The
    // cards share one serial, since the expected titles differ only in letter and path.
    void setCards(const Cards& cards) {
        app->connectedVolumes->connectedVolumesList.clear();
        for (const auto& [letter, path] : cards)
            app->connectedVolumes->connectedVolumesList.append(makeGoPro(QStringLiteral("C3141"), letter, path));
    }
    void trigger(const QString& title) {
        // A title that isn't in the menu fails with that title as the message, before the pointer
        // is used.
        QAction* a = entry(menu(), title);
        QVERIFY2(a, qPrintable(title));
        a->trigger();
        QCoreApplication::processEvents(); // menu actions arrive queued
    }

private slots:
    void init() {
        // The order matters: platform, status bar and updater are in place before the delegate,
        // which makes its manager, status item and first menu as it is constructed.
        platform = std::make_unique<MemoryPlatform>();
        StatusBar::setSystem(nullptr);
        Updater::setShared(std::make_shared<RecordingUpdater>());
        app = std::make_unique<AppDelegate>();
    }
    void cleanup() {
        // The delegate and its manager go first. Windows that the manager had already forgotten,
        // or that are still on screen, are then closed and their pending deletions carried out, so
        // that none is left for the next test's contentWindows().
        app.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ContentWindow*>(w))
                w->close();
        flushDeletes();
        StatusBar::setSystem(nullptr);
    }

    void firstMenuHoldsOnlyTheFixedEntries() {
        // Neither an event nor settle() comes before this: the menu is complete once the delegate
        // exists.
        QCOMPARE(menuTitles(menu()), fixedEntries);
        for (const QAction* a : menu()->actions()) {
            QVERIFY(a->isEnabled());
            QVERIFY(a->shortcut().isEmpty());
            QVERIFY(!a->menu());
        }
    }

    void menuFollowsCardEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<Cards>("cards");
        QTest::addColumn<QStringList>("cardEntries");

        // A missing letter is put into words, while the empty string further down is a letter like
        // any other and leaves two blanks in the title.
        QTest::newRow("card connected, with and without a letter")
            << Events::volumeConnected
            << Cards{{QStringLiteral("A"), QStringLiteral("/Volumes/GOPRO_A")},
                     {std::nullopt, QStringLiteral("/Volumes/Untitled")}}
            << QStringList{QStringLiteral("GoPro A mounted at: /Volumes/GOPRO_A"),
                           QStringLiteral("GoPro (no assigned letter) mounted at: /Volumes/Untitled")};
        QTest::newRow("letter reload wrote NONE")
            << Events::volumeChanged << Cards{{QStringLiteral("NONE"), QStringLiteral("/media/ann/CARD")}}
            << QStringList{QStringLiteral("GoPro NONE mounted at: /media/ann/CARD")};
        QTest::newRow("empty letter stays empty")
            << Events::volumeChanged << Cards{{QString(), QStringLiteral("/media/ann/CARD")}}
            << QStringList{QStringLiteral("GoPro  mounted at: /media/ann/CARD")};
        // Without cards the separator above the fixed entries goes too.
        QTest::newRow("last card gone") << Events::volumeDisconnected << Cards{} << QStringList{};
        // Titles as they read: the tray escapes them for the menu layer that shows them.
        QTest::newRow("ampersand and underscore as they are")
            << Events::volumeConnected << Cards{{QStringLiteral("B"), QStringLiteral("/media/ann/R&D_1")}}
            << QStringList{QStringLiteral("GoPro B mounted at: /media/ann/R&D_1")};
    }
    void menuFollowsCardEvents() {
        QFETCH(QString, event);
        QFETCH(Cards, cards);
        QFETCH(QStringList, cardEntries);

        // Starts from a menu that already shows a card, so each row proves a replacement: the old
        // entry must vanish, even when no card takes its place.
        setCards({{QStringLiteral("Z"), QStringLiteral("/Volumes/OLD")}});
        NotificationCenter::defaultCenter().post(Events::volumeConnected);
        settle();
        setCards(cards);
        NotificationCenter::defaultCenter().post(event);
        settle();

        QStringList expected = cardEntries;
        // The separator divides cards from fixed entries, so it is expected only if there are
        // cards.
        if (!expected.isEmpty())
            expected.append(separator);
        expected += fixedEntries;
        QCOMPARE(menuTitles(menu()), expected);
        const QList<QAction*> actions = menu()->actions();
        // Card entries come first, so their positions in the menu match those in cardEntries.
        for (int i = 0; i < cardEntries.size(); ++i) {
            QVERIFY(!actions[i]->isEnabled());
            QVERIFY(actions[i]->shortcut().isEmpty());
        }
        // Choosing a card entry does nothing.
        if (!cardEntries.isEmpty()) {
            actions[0]->trigger();
            QCoreApplication::processEvents();
            QVERIFY(contentWindows().isEmpty());
        }
    }

    void sortShowsOnlyAtTheNextCardEvent() {
        // B stands before A, so the sort by letter below really changes the order of the list.
        setCards(
            {{QStringLiteral("B"), QStringLiteral("/Volumes/B")}, {QStringLiteral("A"), QStringLiteral("/Volumes/A")}});
        NotificationCenter::defaultCenter().post(Events::volumeConnected);
        settle();
        const QStringList before = menuTitles(menu());
        app->connectedVolumes->sortVolumes(SortDescriptor{QStringLiteral("letter"), true});
        settle();
        // The list now begins with A, yet the menu still begins with B: sorting alone does not
        // rebuild it, not even after a turn of the event loop.
        QCOMPARE(menuTitles(menu()), before);
        NotificationCenter::defaultCenter().post(Events::volumeChanged);
        settle();
        QCOMPARE(menuTitles(menu()).first(), QStringLiteral("GoPro A mounted at: /Volumes/A"));
    }

    // A burst of card events (many cards mounted in one wake) rebuilds the menu once, with every card.
    void burstOfCardEventsRebuildsOnce() {
        // Attached to the existing menu, after its first build, so the count starts at 0.
        AddedEntries added(menu());
        Cards cards;
        for (int i = 0; i < 50; ++i) {
            // Each round posts with one card more, so an early rebuild would show fewer than 50
            // cards.
            cards.append({QStringLiteral("A"), QStringLiteral("/media/ann/GOPRO_A_%1").arg(i)});
            setCards(cards);
            NotificationCenter::defaultCenter().post(i % 2 ? Events::volumeConnected : Events::volumeChanged);
        }
        NotificationCenter::defaultCenter().post(Events::volumeDisconnected);
        // 51 events have been posted and nothing was added: posting only asks for a rebuild.
        QCOMPARE(added.count, 0);
        settle();
        // 50 cards, one separator and six fixed entries make 57.
        QCOMPARE(menuTitles(menu()).size(), 50 + 1 + fixedEntries.size());
        QCOMPARE(menuTitles(menu()).at(49), QStringLiteral("GoPro A mounted at: /media/ann/GOPRO_A_49"));
        // One rebuild adds each of the 57 entries once; a second would bring the count to 114
        // while the menu still held 57.
        QCOMPARE(added.count, menu()->actions().size());
        // Another turn shows that no further rebuild was left waiting.
        settle();
        QCOMPARE(added.count, menu()->actions().size());
    }

    void statusItemCarriesTheTemplateImageAndTheMenu() {
        auto bar = std::make_shared<RecordingStatusBar>();
        // The bar has to be installed before the delegate is made, for that is when the manager
        // asks for its item. The assignment below builds the new delegate before it destroys the
        // one from init().
        StatusBar::setSystem(bar);
        app = std::make_unique<AppDelegate>();
        QCOMPARE(bar->last->imagesSet, 1);
        QVERIFY(!bar->last->image().isNull());
        // A mask icon leaves the colour to the platform, which can then suit it to a light or dark
        // bar.
        QVERIFY(bar->last->image().isMask());
        QCOMPARE(bar->last->menu(), manager().appMenu.get());

        // Without a button there is no image, and the menu works all the same.
        bar->withButton = false;
        app = std::make_unique<AppDelegate>();
        QCOMPARE(bar->last->imagesSet, 0);
        QCOMPARE(menuTitles(bar->last->menu()), fixedEntries);
    }

    void checkForUpdatesTargetsTheSharedUpdaterOfTheLastRebuild() {
        // Holds on to both updaters, so that the first can still be asked for its count after the
        // second has replaced it.
        QList<std::shared_ptr<RecordingUpdater>> updaters;
        for (int i = 0; i < 2; ++i) {
            updaters.append(std::make_shared<RecordingUpdater>());
            Updater::setShared(updaters.last());
            // The event rebuilds the menu between the swap and the click, so the entry can take up
            // the new updater.
            NotificationCenter::defaultCenter().post(Events::volumeChanged);
            settle();
            trigger(StatusBarManager::checkForUpdatesTitle);
        }
        // Still 1 after the second round: that click went to the new updater alone. A count of 2
        // here would mean that the entry had kept its old target.
        QCOMPARE(updaters[0]->checks, 1);
        QCOMPARE(updaters[1]->checks, 1);
    }

    void configurationOpensOneSettingsWindow() {
        trigger(StatusBarManager::configurationTitle);
        QVERIFY(manager().settingsWindow);
        // Kept to compare with after the second choice, which must bring up this same window and
        // not a second one.
        ContentWindow* window = manager().settingsWindow.get();
        QVERIFY(qobject_cast<SettingsViewController*>(window->contentViewController()));
        QVERIFY(window->isVisible());
        QVERIFY(window->styleMask() & ContentWindow::Closable);
        QVERIFY(window->styleMask() & ContentWindow::Miniaturizable);
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Once on screen it is no longer resizable, and so offers no maximise.
        QVERIFY(!(window->styleMask() & ContentWindow::Resizable));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal limits leave the window a single size.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // As the window's delegate the manager hears when it is minimised, which the tests further
        // down rely on.
        QCOMPARE(window->delegate(), static_cast<WindowDelegate*>(&manager()));
        const QPoint screenCentre = window->screen()->availableGeometry().center();
        // Centred before it is shown, so before the frame is known: within the frame's width.
        QVERIFY((window->frameGeometry().center() - screenCentre).manhattanLength() <= 10);

        trigger(StatusBarManager::configurationTitle);
        QCOMPARE(manager().settingsWindow.get(), window);
        QCOMPARE(contentWindows(), QList<ContentWindow*>{window});
        QVERIFY(!manager().aboutWindow);
    }

    void aboutOpensOneAboutWindow() {
        trigger(StatusBarManager::aboutTitle);
        QVERIFY(manager().aboutWindow);
        ContentWindow* window = manager().aboutWindow.get();
        QVERIFY(qobject_cast<AboutViewController*>(window->contentViewController()));
        QCOMPARE(window->delegate(), static_cast<WindowDelegate*>(&manager()));
        trigger(StatusBarManager::aboutTitle);
        QCOMPARE(contentWindows(), QList<ContentWindow*>{window});
        // Chosen twice but opened once, so the opening is recorded once.
        QCOMPARE(platform->analytics->events, QStringList{AboutViewController::openedEvent});
        QVERIFY(!manager().settingsWindow);
    }

    void closedAboutWindowIsForgottenAndDestroyed() {
        trigger(StatusBarManager::aboutTitle);
        // The guarded pointer turns null when the window is destroyed, which a plain pointer could
        // not show.
        QPointer<ContentWindow> first = manager().aboutWindow.get();
        auto* about = qobject_cast<AboutViewController*>(first->contentViewController());
        QTest::mouseClick(about->cancelButton, Qt::LeftButton);
        // Forgotten as soon as the click has been handled; the window itself is destroyed only by
        // the flush that follows.
        QVERIFY(!manager().aboutWindow);
        flushDeletes();
        QVERIFY(!first);

        trigger(StatusBarManager::aboutTitle);
        QVERIFY(manager().aboutWindow);
        // Two events, because this time the second choice opened a new window.
        QCOMPARE(platform->analytics->events,
                 (QStringList{AboutViewController::openedEvent, AboutViewController::openedEvent}));
    }

    void windowWillCloseRules_data() {
        // The optional tells a notice without extra data from one with an empty map; both have a
        // row and both leave the windows alone. The flags say whether the manager still holds each
        // window afterwards.
        QTest::addColumn<std::optional<QVariantMap>>("userInfo");
        QTest::addColumn<bool>("settingsKept");
        QTest::addColumn<bool>("aboutKept");

        const QString window = Events::windowKey;
        QTest::newRow("Settings") << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("Settings")}})
                                  << false << true;
        QTest::newRow("About") << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("About")}}) << true
                               << false;
        QTest::newRow("no extra data") << std::optional<QVariantMap>() << true << true;
        QTest::newRow("empty extra data") << std::optional<QVariantMap>(QVariantMap{}) << true << true;
        QTest::newRow("no Window entry") << std::optional<QVariantMap>(
                                                QVariantMap{{QStringLiteral("Serial"), QStringLiteral("Settings")}})
                                         << true << true;
        QTest::newRow("other window") << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("Assign")}})
                                      << true << true;
        // Names are compared exactly: neither case nor blanks are forgiven.
        QTest::newRow("wrong case") << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("settings")}})
                                    << true << true;
        QTest::newRow("trailing blank") << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("About ")}})
                                        << true << true;
        QTest::newRow("Window not text") << std::optional<QVariantMap>(QVariantMap{{window, 1}}) << true << true;
        // The Window entry alone would match, but one value that is not text makes the manager
        // ignore the whole map.
        QTest::newRow("another value not text")
            << std::optional<QVariantMap>(QVariantMap{{window, QStringLiteral("Settings")}, {QStringLiteral("n"), 42}})
            << true << true;
    }
    void windowWillCloseRules() {
        QFETCH(std::optional<QVariantMap>, userInfo);
        QFETCH(bool, settingsKept);
        QFETCH(bool, aboutKept);

        // Both windows are open in every row, so a notice that drops one also shows that it spares
        // the other.
        manager().displaySettingsWindow();
        manager().displayAboutWindow();
        ContentWindow* settings = manager().settingsWindow.get();
        ContentWindow* about = manager().aboutWindow.get();
        NotificationCenter::defaultCenter().post(Events::windowWillClose, userInfo);
        // Checked straight after the post, without a turn of the event loop: the manager reacts
        // within post().
        QCOMPARE(manager().settingsWindow.get(), settingsKept ? settings : nullptr);
        QCOMPARE(manager().aboutWindow.get(), aboutKept ? about : nullptr);
    }

    void forgottenSettingsWindowGivesWayToANewOne() {
        manager().displaySettingsWindow();
        QPointer<ContentWindow> first = manager().settingsWindow.get();
        QPointer<QWidget> firstController = first->contentViewController();
        // The notice is posted by hand and the window is not closed, so the manager forgets a
        // window that is still on screen.
        NotificationCenter::defaultCenter().post(Events::windowWillClose,
                                                 QVariantMap{{Events::windowKey, Events::settingsWindow}});
        manager().displaySettingsWindow();
        QVERIFY(manager().settingsWindow);
        // The first window still exists here, so the new one can't have been given its address and
        // the comparison means what it says.
        QVERIFY(manager().settingsWindow.get() != first);
        QVERIFY(manager().settingsWindow->contentViewController() != firstController);

        // The forgotten window is still on screen; once closed it is destroyed, with its controller.
        QVERIFY(first);
        first->close();
        flushDeletes();
        QVERIFY(!first);
        QVERIFY(!firstController);
    }

    void closedSettingsWindowIsForgottenAndDestroyed_data() {
        QTest::addColumn<bool>("minimisedFirst");
        QTest::newRow("on screen") << false;
        // Closed from the task bar while minimised, after the hand-back.
        QTest::newRow("minimised") << true;
    }
    void closedSettingsWindowIsForgottenAndDestroyed() {
        QFETCH(bool, minimisedFirst);
        manager().displaySettingsWindow();
        QPointer<ContentWindow> window = manager().settingsWindow.get();
        if (minimisedFirst) {
            window->showMinimized();
            // Minimising makes the manager let go of the window for a moment; this turn of the
            // event loop gives it back, as the next line checks.
            flushDeletes();
            QCOMPARE(manager().settingsWindow.get(), window.data());
        }
        // Created after the minimising, whose own notice must not be counted with the one from
        // closing.
        EventRecorder recorder({Events::windowWillClose});
        window->close(); // the window's own close notice carries no data; the controller's notice forgets it
        QCOMPARE(recorder.count(Events::windowWillClose), 1);
        QVERIFY(!manager().settingsWindow);
        flushDeletes();
        QVERIFY(!window);
        trigger(StatusBarManager::configurationTitle);
        QVERIFY(manager().settingsWindow);
        QCOMPARE(contentWindows().size(), 1);
    }

    void miniaturisedWindowComesBack_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("Settings") << StatusBarManager::configurationTitle;
        // Window managers offer to minimise About too, whatever its flags say.
        QTest::newRow("About") << StatusBarManager::aboutTitle;
    }
    void miniaturisedWindowComesBack() {
        QFETCH(QString, title);
        const bool about = title == StatusBarManager::aboutTitle;
        // A reference to the manager's own member, so each check below reads what it holds at that
        // moment.
        WindowRef& held = about ? manager().aboutWindow : manager().settingsWindow;
        trigger(title);
        QPointer<ContentWindow> window = held.get();
        QVERIFY(window);
        EventRecorder recorder({Events::windowWillClose});

        window->showMinimized();
        // Qt hides the view (its controller says it is closing) within the state change; the hand-back follows.
        QCOMPARE(recorder.count(Events::windowWillClose), 1);
        // Empty only in between: the closing notice has cleared it and the hand-back has not yet
        // run.
        QVERIFY(!held);
        flushDeletes();
        // Not destroyed by the flush either: a minimised window has to survive for the menu to
        // bring it back.
        QVERIFY(window);
        QCOMPARE(held.get(), window.data());

        // The same menu entry restores the held window instead of opening another.
        trigger(title);
        QCOMPARE(held.get(), window.data());
        QVERIFY(!window->isMinimized());
        QCOMPARE(contentWindows(), QList<ContentWindow*>{window.data()});
        QCOMPARE(platform->analytics->events.size(), 1); // one window opened, once
    }

    void miniaturiseNoticeWithoutAWindowIsIgnored() {
        manager().displaySettingsWindow();
        ContentWindow* window = manager().settingsWindow.get();
        // An object that is no window and a null pointer both reach the manager directly here;
        // neither may disturb the window it holds.
        QObject notAWindow;
        manager().windowDidMiniaturize(&notAWindow);
        manager().windowDidMiniaturize(nullptr);
        QCOMPARE(manager().settingsWindow.get(), window);
    }
};

QTEST_MAIN(StatusBarManagerTest)
#include "tst_statusbar.moc"
