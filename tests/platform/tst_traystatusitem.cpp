#include "platform/BundleInfo.h"
#include "platform/TrayStatusItem.h"

#include <QMenu>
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

} // namespace

class TrayStatusItemTest : public QObject {
    Q_OBJECT

private slots:
    void dbusMenuTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("carried");
        QTest::newRow("plain") << QStringLiteral("Configuration") << QStringLiteral("Configuration");
        QTest::newRow("renamed card") << QStringLiteral("GoPro A mounted at: /media/ann/GOPRO_A_1")
                                      << QStringLiteral("GoPro A mounted at: /media/ann/GOPRO__A__1");
        QTest::newRow("doubled already") << QStringLiteral("a__b") << QStringLiteral("a____b");
        // '&' is Qt's own mark, which Qt itself turns into D-Bus's.
        QTest::newRow("ampersand") << QStringLiteral("R&&D_1") << QStringLiteral("R&&D__1");
    }
    void dbusMenuTitles() {
        QFETCH(QString, title);
        QFETCH(QString, carried);
        QCOMPARE(TrayStatusItem::dbusMenuTitle(title), carried);
    }

    void xembedTrayGetsTheMenuItself() {
        TrayStatusItem item(false);
        QMenu menu;
        item.setMenu(&menu);
        QCOMPARE(item.menu(), &menu);
        QCOMPARE(item.trayMenu(), &menu);
        item.setMenu(nullptr);
        QCOMPARE(item.trayMenu(), nullptr);
    }

    void dbusTrayGetsACopyThatFollowsTheMenu() {
        TrayStatusItem item(true);
        QMenu menu;
        fill(menu, {QStringLiteral("GoPro A mounted at: /media/ann/GOPRO_A")});
        item.setMenu(&menu);
        QCOMPARE(item.menu(), &menu);
        QVERIFY(item.trayMenu() && item.trayMenu() != &menu);
        QCOMPARE(shown(item.trayMenu()), (QStringList{QStringLiteral("GoPro A mounted at: /media/ann/GOPRO__A [off]"),
                                                      separator, QStringLiteral("Configuration")}));
        // The original keeps its titles.
        QCOMPARE(menu.actions().first()->text(), QStringLiteral("GoPro A mounted at: /media/ann/GOPRO_A"));

        fill(menu, {});
        QTRY_COMPARE(shown(item.trayMenu()), QStringList{QStringLiteral("Configuration")});
        fill(menu, {QStringLiteral("GoPro B mounted at: /media/ann/GOPRO_B"),
                    QStringLiteral("GoPro (no assigned letter) mounted at: /media/ann/Untitled")});
        QTRY_COMPARE(shown(item.trayMenu()),
                     (QStringList{QStringLiteral("GoPro B mounted at: /media/ann/GOPRO__B [off]"),
                                  QStringLiteral("GoPro (no assigned letter) mounted at: /media/ann/Untitled [off]"),
                                  separator, QStringLiteral("Configuration")}));
        menu.actions().last()->setEnabled(false);
        QTRY_VERIFY(!item.trayMenu()->actions().last()->isEnabled());
    }

    void choosingACopiedEntryChoosesTheOriginal() {
        TrayStatusItem item(true);
        QMenu menu;
        fill(menu, {});
        item.setMenu(&menu);
        QSignalSpy chosen(menu.actions().last(), &QAction::triggered);
        item.trayMenu()->actions().last()->trigger();
        QCOMPARE(chosen.size(), 1);

        // An entry of a copy not yet remade after a rebuild does nothing.
        QAction* stale = item.trayMenu()->actions().last();
        fill(menu, {});
        stale->trigger();
        QCOMPARE(chosen.size(), 1);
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
