#include "platform/BundleInfo.h"
#include "platform/TrayStatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString separator = QStringLiteral("-");

QStringList shown(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? separator : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")));
    return out;
}

// A menu as the status bar builds it: information entries, then commands.
void fill(QMenu& menu, const QStringList& cards) {
    menu.clear();
    for (const QString& card : cards)
        menu.addAction(card)->setEnabled(false);
    if (!menu.actions().isEmpty())
        menu.addSeparator();
    menu.addAction(QStringLiteral("Configuration"));
}

// The whole menu, down to Quit, with count cards of plain names after the given ones.
void fillToQuit(QMenu& menu, QStringList cards, int count) {
    for (int i = 0; i < count; ++i)
        cards.append(QStringLiteral("GoPro B mounted at: /media/ann/GOPRO_B_%1").arg(i));
    fill(menu, cards);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit"));
}

} // namespace

class TrayStatusItemTest : public QObject {
    Q_OBJECT

private slots:
    // Each layer is given the title so that it reads as it is: a QMenu takes '&' as an access-key mark, a D-Bus menu
    // takes '_' as one.
    void titlesEscapedPerLayer_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("dbus");
        QTest::newRow("plain") << "Configuration"
                               << "Configuration"
                               << "Configuration";
        QTest::newRow("renamed card") << "GoPro A mounted at: /media/ann/GOPRO_A_1"
                                      << "GoPro A mounted at: /media/ann/GOPRO_A_1"
                                      << "GoPro A mounted at: /media/ann/GOPRO__A__1";
        QTest::newRow("doubled already") << "a__b"
                                         << "a__b"
                                         << "a____b";
        // Qt turns the first '&' of a D-Bus title into '_': doubled, it reaches the host as "_&" and shows.
        QTest::newRow("one ampersand") << "/media/ann/R&D"
                                       << "/media/ann/R&&D"
                                       << "/media/ann/R&&D";
        QTest::newRow("two ampersands and an underscore") << "/media/ann/A&B&&C_1"
                                                          << "/media/ann/A&&B&&&&C_1"
                                                          << "/media/ann/A&&B&&C__1";
    }
    void titlesEscapedPerLayer() {
        QFETCH(QString, title);
        QFETCH(QString, widget);
        QFETCH(QString, dbus);
        QCOMPARE(TrayStatusItem::widgetMenuTitle(title), widget);
        QCOMPARE(TrayStatusItem::dbusMenuTitle(title), dbus);

        // And so the copies carry them, whichever tray there is.
        for (const bool overDBus : {false, true}) {
            TrayStatusItem item(overDBus);
            QMenu menu;
            fill(menu, {title});
            item.setMenu(&menu);
            QCOMPARE(item.clickMenu()->actions().first()->text(), widget);
            QCOMPARE(item.trayMenu()->actions().first()->text(), overDBus ? dbus : widget);
            QCOMPARE(menu.actions().first()->text(), title); // the original keeps its title
        }
    }

    void copiesFollowTheMenu_data() {
        QTest::addColumn<bool>("overDBus");
        QTest::newRow("XEmbed") << false;
        QTest::newRow("D-Bus") << true;
    }
    void copiesFollowTheMenu() {
        QFETCH(bool, overDBus);
        TrayStatusItem item(overDBus);
        QMenu menu;
        fill(menu, {QStringLiteral("GoPro A mounted at: /media/ann/A")});
        item.setMenu(&menu);
        QCOMPARE(item.menu(), &menu);
        QVERIFY(item.trayMenu() && item.trayMenu() != &menu);
        QCOMPARE(item.trayMenu() == item.clickMenu(), !overDBus);
        QCOMPARE(shown(item.trayMenu()), (QStringList{QStringLiteral("GoPro A mounted at: /media/ann/A [off]"),
                                                      separator, QStringLiteral("Configuration")}));

        fill(menu, {});
        QTRY_COMPARE(shown(item.trayMenu()), QStringList{QStringLiteral("Configuration")});
        fill(menu, {QStringLiteral("GoPro B mounted at: /media/ann/B"),
                    QStringLiteral("GoPro (no assigned letter) mounted at: /media/ann/Untitled")});
        // A menu about to open shows the current entries even before the pending remake.
        emit item.clickMenu()->aboutToShow();
        QCOMPARE(shown(item.clickMenu()),
                 (QStringList{QStringLiteral("GoPro B mounted at: /media/ann/B [off]"),
                              QStringLiteral("GoPro (no assigned letter) mounted at: /media/ann/Untitled [off]"),
                              separator, QStringLiteral("Configuration")}));
        QTRY_COMPARE(shown(item.trayMenu()), shown(item.clickMenu()));
        menu.actions().last()->setEnabled(false);
        QTRY_VERIFY(!item.trayMenu()->actions().last()->isEnabled());

        item.setMenu(nullptr);
        QCOMPARE(item.trayMenu(), nullptr);
        QCOMPARE(item.clickMenu(), nullptr);
    }

    void choosingACopiedEntryChoosesTheOriginal() {
        TrayStatusItem item(true);
        QMenu menu;
        fill(menu, {});
        item.setMenu(&menu);
        QSignalSpy chosen(menu.actions().last(), &QAction::triggered);
        item.trayMenu()->actions().last()->trigger();
        item.clickMenu()->actions().last()->trigger();
        QCOMPARE(chosen.size(), 2);

        // An entry of a copy not yet remade after a rebuild does nothing.
        QAction* stale = item.trayMenu()->actions().last();
        fill(menu, {});
        stale->trigger();
        QCOMPARE(chosen.size(), 2);
    }

    // Long titles are cut in the middle, and many cards make Qt lay the menu out in columns: every entry, Quit
    // included, stays on the screen, wherever the menu opens.
    void manyLongCardsKeepTheCommandsOnScreen_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("nameLength");
        QTest::newRow("one long name") << 1 << 150;
        QTest::newRow("40 cards, one long name") << 40 << 150;
        QTest::newRow("120 cards") << 120 << 40;
    }
    void manyLongCardsKeepTheCommandsOnScreen() {
        QFETCH(int, cards);
        QFETCH(int, nameLength);
        TrayStatusItem item(false);
        QMenu menu;
        const QString longName = QStringLiteral("/media/ann/") + QString(nameLength - 5, QLatin1Char('x')) + "_TAIL";
        fillToQuit(menu, {QStringLiteral("GoPro A mounted at: ") + longName}, cards - 1);
        item.setMenu(&menu);
        QMenu* shownMenu = item.clickMenu();

        const QString first = shownMenu->actions().first()->text();
        QVERIFY2(first.startsWith(QStringLiteral("GoPro A")), qPrintable(first));
        QVERIFY2(first.endsWith(QStringLiteral("_TAIL")), qPrintable(first));
        QVERIFY(first.contains(QChar(0x2026)));
        QCOMPARE(shownMenu->actions().last()->text(), QStringLiteral("Quit"));

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const QPoint at : {screen.bottomRight(), screen.topLeft(), screen.center()}) {
            shownMenu->popup(at);
            QTRY_VERIFY(shownMenu->isVisible());
            const QRect geometry = shownMenu->geometry();
            QVERIFY2(screen.contains(geometry), qPrintable(QStringLiteral("menu %1,%2 %3x%4")
                                                               .arg(geometry.x())
                                                               .arg(geometry.y())
                                                               .arg(geometry.width())
                                                               .arg(geometry.height())));
            QAction* quit = shownMenu->actions().last();
            QVERIFY(screen.contains(shownMenu->actionGeometry(quit).translated(geometry.topLeft())));
            shownMenu->hide();
        }
    }

    // A click on the icon opens the menu at the pointer, never with an entry under it: on a bottom panel the next
    // click on the icon would otherwise choose that entry (Quit, as often as not).
    void clickMenuOpensAwayFromThePointer_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("corner");
        for (const int cards : {2, 40, 52, 120})
            for (const char* corner : {"bottom-right", "top-right", "bottom-left", "top-left"})
                QTest::addRow("%d cards, %s", cards, corner) << cards << QString::fromLatin1(corner);
    }
    void clickMenuOpensAwayFromThePointer() {
        QFETCH(int, cards);
        QFETCH(QString, corner);
        TrayStatusItem item(false);
        QMenu menu;
        fillToQuit(menu, {}, cards);
        item.setMenu(&menu);

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Where a panel's icon sits, a few pixels in from the corner.
        const QPoint pointer(corner.endsWith("right") ? screen.right() - 12 : screen.left() + 12,
                             corner.startsWith("bottom") ? screen.bottom() - 12 : screen.top() + 12);
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);
        item.openClickMenu();
        QMenu* shownMenu = item.clickMenu();
        QTRY_VERIFY(shownMenu->isVisible());
        QVERIFY(!shownMenu->geometry().contains(pointer));
        QVERIFY(screen.contains(shownMenu->geometry()));
        shownMenu->hide();
    }

    void maskImageReadsOnDarkAndLightPanels() {
        const QIcon mask = BundleInfo::imageNamed(QStringLiteral("ActionCamTemplate"));
        QVERIFY(mask.isMask());
        const QImage shown = TrayStatusItem::panelIcon(mask).pixmap(QSize(22, 22)).toImage();
        bool light = false, dark = false;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.alpha() > 200 && c.lightness() > 200)
                    light = true;
                if (c.alpha() > 150 && c.lightness() < 60)
                    dark = true;
            }
        QVERIFY(light && dark);
        QIcon plain(mask.pixmap(QSize(22, 22)));
        QCOMPARE(TrayStatusItem::panelIcon(plain).cacheKey(), plain.cacheKey()); // not a mask: as it is
    }

    void menuGoneFirst() {
        TrayStatusItem item(true);
        auto menu = std::make_unique<QMenu>();
        fill(*menu, {QStringLiteral("GoPro A mounted at: /media/ann/GOPRO_A")});
        item.setMenu(menu.get());
        menu.reset();
        QCOMPARE(item.menu(), nullptr);
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TrayStatusItemTest)
#include "tst_traystatusitem.moc"
