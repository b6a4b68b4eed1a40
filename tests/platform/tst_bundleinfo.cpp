#include "BuildSettings.h"
#include "platform/BundleInfo.h"

#include <QPainter>
#include <QtTest>

namespace {

// The share of the icon's visible pixels that stand out from the background (by lightness), drawn on it.
double standsOut(const QIcon& icon, const QColor& background) {
    const QImage glyph = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage shown(glyph.size(), QImage::Format_ARGB32);
    shown.fill(background);
    QPainter(&shown).drawImage(0, 0, glyph);
    int visible = 0, distinct = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) {
            if (glyph.pixelColor(x, y).alpha() < 128)
                continue;
            ++visible;
            distinct += std::abs(shown.pixelColor(x, y).lightness() - background.lightness()) > 60;
        }
    return visible ? double(distinct) / visible : 0;
}

} // namespace

class BundleInfoTest : public QObject {
    Q_OBJECT

private slots:
    // Menus and task bars come light and dark: the application icon must read on both (a one-colour template, as the
    // tray image is, vanishes on one of them).
    void applicationIconReadsOnLightAndDark_data() {
        QTest::addColumn<QColor>("background");
        QTest::newRow("black") << QColor(Qt::black);
        QTest::newRow("dark panel") << QColor(0x30, 0x30, 0x30);
        QTest::newRow("light panel") << QColor(0xf0, 0xf0, 0xf0);
        QTest::newRow("white") << QColor(Qt::white);
    }
    void applicationIconReadsOnLightAndDark() {
        QFETCH(QColor, background);
        const QIcon icon = BundleInfo::applicationIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.isMask());
        const double share = standsOut(icon, background);
        qInfo("%.2f of the icon stands out", share);
        QVERIFY2(share > 0.6, qPrintable(QString::number(share)));
        // The tray template alone does not, on dark backgrounds: the measure tells the two apart.
        if (background.lightness() < 128)
            QVERIFY(standsOut(BundleInfo::imageNamed(QStringLiteral("ActionCamTemplate")), background) < 0.6);
    }

    void compiledInDictionaryCarriesTheBuildSettings() {
        CompiledBundleInfo bundle;
        QCOMPARE(bundle.textValue(BundleInfo::shortVersionStringKey), std::optional(QStringLiteral(KESTOVA_VERSION)));
        QCOMPARE(bundle.textValue(BundleInfo::versionKey), std::optional(QStringLiteral(KESTOVA_BUILD_NUMBER)));
        QCOMPARE(bundle.textValue(BundleInfo::donationPageKey), std::optional(QStringLiteral(KESTOVA_DONATION_URL)));
    }
};

QTEST_MAIN(BundleInfoTest)
#include "tst_bundleinfo.moc"
