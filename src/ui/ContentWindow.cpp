#include "ui/ContentWindow.h"

#include "model/Events.h"
#include "ui/ViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

ContentWindow* ContentWindow::windowWithContentViewController(ViewController* controller) {
    controller->loadViewIfNeeded();
    return new ContentWindow(controller);
}

ContentWindow* ContentWindow::containing(const QWidget* view) {
    if (!view)
        return nullptr;
    auto* window = qobject_cast<ContentWindow*>(view->window());
    return window && window->controller_ == view ? window : nullptr;
}

ContentWindow::ContentWindow(ViewController* controller) : controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    title_ = controller->windowTitle();
    setWindowTitle(title_);
    applyFlags();
    resize(sizeHint());
}

void ContentWindow::setStyleMask(StyleMask mask) {
    if (mask == styleMask_)
        return;
    styleMask_ = mask;
    applyFlags();
}

void ContentWindow::applyFlags() {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (styleMask_ & Closable)
        flags |= Qt::WindowCloseButtonHint;
    if (styleMask_ & Miniaturizable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (styleMask_ & Resizable) {
        flags |= Qt::WindowMaximizeButtonHint;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
    if (windowFlags() == flags)
        return;
    // setWindowFlags() would re-create, and so hide, a window on screen: its view would take that for a close.
    if (QWindow* handle = windowHandle()) {
        overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

// An empty title would make the desktop show the program's name instead; a blank shows nothing.
static const QString blankTitle = QStringLiteral(" ");

void ContentWindow::setTitleVisible(bool visible) {
    titleVisible_ = visible;
    setWindowTitle(titleVisible_ ? title_ : blankTitle);
}

void ContentWindow::setTitle(const QString& title) {
    title_ = title;
    setWindowTitle(titleVisible_ ? title_ : blankTitle);
}

void ContentWindow::center() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void ContentWindow::makeKeyAndOrderFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ContentWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        if (WindowDelegate* d = delegate())
            d->windowWillClose(Notification{Events::windowWillClose, std::nullopt});
}

void ContentWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window gets a spontaneous hide but stays on screen.
    if (!event->spontaneous())
        destroyIfUnheld();
}

void ContentWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    if (wasMinimized || !isMinimized())
        return;
    // Qt hides the content (so its controller has said it is closing) before this arrives; the delegate still hears
    // of it only once the state change is over, whatever order a platform plugin uses.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (WindowDelegate* d = delegate())
                d->windowDidMiniaturize(this);
        },
        Qt::QueuedConnection);
}

void ContentWindow::release() {
    --holders_;
    destroyIfUnheld();
}

void ContentWindow::destroyIfUnheld() {
    if (holders_ > 0 || isVisible() || destroying_)
        return;
    destroying_ = true;
    deleteLater();
}
