/*
 * Fills the About view from the bundle's values and reacts to its two buttons. Loading sets the
 * texts and hides the Donate button when there is no usable page; appearing then restricts the
 * surrounding ContentWindow, which exists only once the view has been placed in one. Both buttons
 * end in closeWindow(), and the view's disappearance is what announces the close to the rest of
 * the program.
 */
#include "ui/AboutViewController.h"

#include "model/Events.h"
#include "model/NotificationCenter.h"
#include "platform/Analytics.h"
#include "platform/Application.h"
#include "platform/BundleInfo.h"
#include "platform/WebBrowser.h"
#include "ui/ContentWindow.h"
#include "ui_about.h"

AboutViewController::AboutViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::AboutViewController>()) {
    BundleInfo::loadResources();
    ui_->setupUi(this);
    cancelButton = ui_->cancelButton;
    donateButton = ui_->donateButton;
    versionTextField = ui_->versionTextField;
}

// Defined here because unique_ptr needs the complete form type to delete it, and the header only
// declares that type.
AboutViewController::~AboutViewController() = default;

void AboutViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const BundleInfo& bundle = BundleInfo::main();
    // Each value falls back by itself: 1.2 and 34 give "Kestova 1.2 (34)", and a missing version
    // still shows the build.
    const QString version = bundle.textValue(BundleInfo::shortVersionStringKey).value_or(versionErrorText);
    const QString build = bundle.textValue(BundleInfo::versionKey).value_or(buildErrorText);
    if (versionTextField)
        versionTextField->setText(QStringLiteral("Kestova ") + version + QStringLiteral(" (") + build +
                                  QStringLiteral(")"));
    // A build without a donation page has nothing to open: no button rather than a dead or placeholder page.
    if (donateButton)
        donateButton->setVisible(donationPage().isValid());
    Application::activateIgnoringOtherApps();
    Analytics::shared().trackEvent(openedEvent);
}

void AboutViewController::viewDidAppear() {
    ContentWindow* window = ContentWindow::containing(this);
    if (!window)
        return;
    // Clearing one flag at a time from the current mask keeps Closable set; without Resizable the
    // window is fixed at its present size.
    window->setStyleMask(window->styleMask() & ~ContentWindow::StyleMask(ContentWindow::Resizable));
    window->setStyleMask(window->styleMask() & ~ContentWindow::StyleMask(ContentWindow::Miniaturizable));
    window->setTitleVisible(false);
}

void AboutViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    NotificationCenter::defaultCenter().post(Events::windowWillClose,
                                             QVariantMap{{Events::windowKey, Events::aboutWindow}});
}

void AboutViewController::donateButtonClicked() {
    WebBrowser::openURL(donationPage());
    Analytics::shared().trackEvent(donateEvent);
    closeWindow();
}

void AboutViewController::cancelButtonClicked() {
    closeWindow();
}

QUrl AboutViewController::donationPage() {
    const QUrl page(BundleInfo::main().textValue(BundleInfo::donationPageKey).value_or(QString()), QUrl::StrictMode);
    // Text such as donate.html parses as a valid relative URL, so the scheme is checked too; a
    // missing value ends as an invalid URL as well.
    return page.isValid() && !page.scheme().isEmpty() ? page : QUrl();
}

void AboutViewController::closeWindow() {
    // A view without a parent is its own window(), and is then left open.
    if (QWidget* w = window(); w != this)
        w->close();
}
