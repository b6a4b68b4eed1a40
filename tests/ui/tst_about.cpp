/*
 * Checks the About view and its window: the version text, the Donate button, the window's looks
 * and the ways of closing it. init() installs a new platform and analytics object, a recording
 * browser opener and no bundle info; tests that need particular bundle info set it before
 * openWindow() builds the view. Browser openings, analytics events and, in closing(), the close
 * notices go into one shared log, so a single comparison checks both their order and their number.
 */
#include "EventRecorder.h"
#include "MemoryBundleInfo.h"
#include "MemoryPlatform.h"

#include "BuildSettings.h"
#include "model/Events.h"
#include "platform/BundleInfo.h"
#include "platform/WebBrowser.h"
#include "ui/AboutViewController.h"
#include "ui/ContentWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

using Info = std::optional<QVariantMap>;

// Compared both as a QUrl and as the text QUrl::toString() gives back, so a replacement must
// survive that round trip unchanged.
const QString donationPage = QStringLiteral("https://donate.example.org/kestova");

// Keeps the analytics events in the same log as the browser openings, so their order shows.
class LoggingAnalytics : public Analytics {
public:
    // The log is borrowed, not copied: it belongs to the test object and must outlive the use of
    // this one.
    explicit LoggingAnalytics(QStringList& log) : log_(log) {}
    void start(const QString&, const QStringList&) override {}
    void trackEvent(const QString& name) override {
        log_.append(name);
        events.append(name);
    }
    QStringList events;

private:
    QStringList& log_;
};

} // namespace

class AboutViewControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // Shared with Analytics::setShared(), so a test can read the events of the same object the
    // view reports to.
    std::shared_ptr<LoggingAnalytics> analytics;
    QList<QUrl> opened;
    QStringList log; // opening and analytics in the order they happened
    QPointer<ContentWindow> window;
    // Not reset by cleanup(), so use it only after the running test has called openWindow() or
    // assigned it.
    AboutViewController* controller = nullptr;

    // Wrapping the controller already sends the opened event; the changes made on appearing need
    // the show() as well.
    void openWindow() {
        controller = new AboutViewController;
        window = ContentWindow::windowWithContentViewController(controller);
        window->show();
    }

private slots:
    // Qt Test calls this before each data row too, so a row never sees the events or openings of
    // the one before.
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        analytics = std::make_shared<LoggingAnalytics>(log);
        Analytics::setShared(analytics);
        // With no bundle info set, the view falls back on the values compiled into the build,
        // which the two compiledIn tests rely on.
        BundleInfo::setMain(nullptr);
        opened.clear();
        WebBrowser::setOpener([this](const QUrl& url) {
            opened.append(url);
            log.append(QStringLiteral("open ") + url.toString());
            return true;
        });
    }
    void cleanup() {
        // The QPointer is null if the window is already gone or the test never made one, and
        // deleting null does nothing.
        delete window.data();
        WebBrowser::setOpener({});
        BundleInfo::setMain(nullptr);
        log.clear();
    }

    // An absent dictionary and an empty one are separate rows, though both must give the two error
    // texts. The build error text has its own parentheses inside the usual pair, hence the doubled
    // ones.
    void versionText_data() {
        QTest::addColumn<Info>("info");
        QTest::addColumn<QString>("text");
        const QString v = BundleInfo::shortVersionStringKey;
        const QString b = BundleInfo::versionKey;
        QTest::newRow("both keys") << Info(QVariantMap{{v, QStringLiteral("1.4.2")}, {b, QStringLiteral("87")}})
                                   << QStringLiteral("Kestova 1.4.2 (87)");
        QTest::newRow("no build key") << Info(QVariantMap{{v, QStringLiteral("1.4.2")}})
                                      << QStringLiteral("Kestova 1.4.2 ((Build version error))");
        QTest::newRow("no dictionary") << Info() << QStringLiteral("Kestova (Version error) ((Build version error))");
        QTest::newRow("empty dictionary")
            << Info(QVariantMap{}) << QStringLiteral("Kestova (Version error) ((Build version error))");
        // QVariant could turn 2 into "2", so this row and the bytes row pin down that a value
        // counts only when it is stored as a string.
        QTest::newRow("version is a number")
            << Info(QVariantMap{{v, 2}, {b, QStringLiteral("87")}}) << QStringLiteral("Kestova (Version error) (87)");
        QTest::newRow("build is bytes") << Info(QVariantMap{{v, QStringLiteral("1.4.2")}, {b, QByteArray("87")}})
                                        << QStringLiteral("Kestova 1.4.2 ((Build version error))");
        // Nothing stands between the space after the name and the one before the parenthesis, so
        // two spaces remain.
        QTest::newRow("empty texts count as text")
            << Info(QVariantMap{{v, QString()}, {b, QString()}}) << QStringLiteral("Kestova  ()");
    }
    void versionText() {
        QFETCH(Info, info);
        QFETCH(QString, text);
        BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(info));
        openWindow();
        QCOMPARE(controller->versionTextField->text(), text);
    }

    void compiledInVersionIsShown() {
        openWindow();
        QCOMPARE(controller->versionTextField->text(),
                 QStringLiteral("Kestova " KESTOVA_VERSION " (" KESTOVA_BUILD_NUMBER ")"));
    }

    // Creating the controller sends nothing, wrapping it sends the event, and hiding and showing
    // the window again must not repeat it.
    void loadingSendsOneOpenedEventWhenWrapped() {
        controller = new AboutViewController;
        QVERIFY(analytics->events.isEmpty());
        window = ContentWindow::windowWithContentViewController(controller);
        QCOMPARE(analytics->events, QStringList{AboutViewController::openedEvent});
        window->show();
        window->hide();
        window->show();
        QCOMPARE(analytics->events, QStringList{AboutViewController::openedEvent});
    }

    void appearingFixesSizeDropsMinimiseAndHidesTitle() {
        openWindow();
        QCOMPARE(window->styleMask(), ContentWindow::StyleMask(ContentWindow::Closable));
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what keeps the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!window->isTitleVisible());
        // The window system gets a blank title while title() still returns the real one.
        QVERIFY(window->windowTitle().trimmed().isEmpty());
        QCOMPARE(window->title(), QStringLiteral("About Kestova"));
        // Changing the flags of a window on screen must not read as a close.
        QVERIFY(window->isVisible());
    }

    void donateShownOnlyWithADonationPage_data() {
        QTest::addColumn<Info>("info");
        QTest::addColumn<bool>("shown");
        const QString v = BundleInfo::shortVersionStringKey;
        const QString page = BundleInfo::donationPageKey;
        QTest::newRow("page") << Info(QVariantMap{{v, "1.0"}, {page, donationPage}}) << true;
        QTest::newRow("empty page") << Info(QVariantMap{{v, "1.0"}, {page, QString()}}) << false;
        QTest::newRow("no page key") << Info(QVariantMap{{v, "1.0"}}) << false;
        QTest::newRow("no dictionary") << Info() << false;
        QTest::newRow("not an address") << Info(QVariantMap{{page, "donate here"}}) << false;
    }
    void donateShownOnlyWithADonationPage() {
        QFETCH(Info, info);
        QFETCH(bool, shown);
        BundleInfo::setMain(std::make_shared<MemoryBundleInfo>(info));
        openWindow();
        // isVisible() is also false while a parent is hidden, so the window has to be shown first;
        // the Cancel check proves that it was.
        QCOMPARE(controller->donateButton->isVisible(), shown);
        QCOMPARE(controller->cancelButton->isVisible(), true);
    }

    void compiledInDonationPageIsTheBuildSetting() {
        openWindow();
        QCOMPARE(controller->donateButton->isVisible(), !QStringLiteral(KESTOVA_DONATION_URL).isEmpty());
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expectedLog");
        const QString openDonation = QStringLiteral("open ") + donationPage;
        QTest::newRow("Donate") << QStringLiteral("donate")
                                << QStringList{openDonation, AboutViewController::donateEvent,
                                               QStringLiteral("windowWillClose About"), QStringLiteral("1 entry")};
        QTest::newRow("Cancel") << QStringLiteral("cancel")
                                << QStringList{QStringLiteral("windowWillClose About"), QStringLiteral("1 entry")};
        QTest::newRow("close control") << QStringLiteral("close")
                                       << QStringList{QStringLiteral("windowWillClose About"),
                                                      QStringLiteral("1 entry")};
    }
    // Donate must open the page, send its event and then close, giving four log entries; the other
    // two ways give just the notice's two.
    void closing() {
        QFETCH(QString, how);
        QFETCH(QStringList, expectedLog);
        BundleInfo::setMain(
            std::make_shared<MemoryBundleInfo>(QVariantMap{{BundleInfo::donationPageKey, donationPage}}));
        openWindow();
        // Drops the opened event logged while the window was built, leaving what the closing
        // itself causes.
        log.clear();
        Subscriptions subscriptions;
        NotificationCenter::defaultCenter().addObserver(
            subscriptions, Events::windowWillClose, [this](const Notification& n) {
                // One notice adds two entries, its window name and its number of values, so a
                // second notice would make the comparison fail.
                log.append(QStringLiteral("windowWillClose ") + n.textValue(Events::windowKey).value_or("?"));
                log.append(QString::number(n.userInfo->size()) + QStringLiteral(" entry"));
            });
        if (how == QLatin1String("donate"))
            QTest::mouseClick(controller->donateButton, Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(controller->cancelButton, Qt::LeftButton);
        else
            window->close();
        QCOMPARE(log, expectedLog);
        QVERIFY(!window->isVisible());
        if (how == QLatin1String("donate"))
            QCOMPARE(opened, QList<QUrl>{QUrl(donationPage)});
        else
            QVERIFY(opened.isEmpty());
    }

    // Replaces the opener from init() with one that reports failure: the event must still be sent
    // and the window still close.
    void donateClosesEvenWhenTheBrowserFails() {
        WebBrowser::setOpener([](const QUrl&) { return false; });
        BundleInfo::setMain(
            std::make_shared<MemoryBundleInfo>(QVariantMap{{BundleInfo::donationPageKey, donationPage}}));
        openWindow();
        controller->donateButtonClicked();
        QVERIFY(!window->isVisible());
        QCOMPARE(analytics->events.last(), AboutViewController::donateEvent);
    }

    // Here the view is itself the top-level widget, with no ContentWindow around it, so Cancel has
    // nothing to close and must leave the view showing.
    void buttonsWithoutAWindowDoNotHideTheView() {
        AboutViewController bare;
        bare.show();
        bare.cancelButtonClicked();
        QVERIFY(bare.isVisible());
    }
};

// Supplies a main() with the QApplication that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AboutViewControllerTest)
#include "tst_about.moc"
