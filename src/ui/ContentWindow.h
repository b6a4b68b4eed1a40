#pragma once

#include "model/NotificationCenter.h"
#include "ui/ViewController.h"

#include <QFlags>
#include <QPointer>
#include <QWidget>

class ContentWindow;

// What a window tells its delegate. The close call carries no extra data, like the platform's own notice.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowWillClose(const Notification& notification) = 0;
    // object: the window that was minimised.
    virtual void windowDidMiniaturize(QObject* object) = 0;
};

// A top-level window whose content is one controller's view.
//
// Style flags in Qt's terms: Closable = the close button, Miniaturizable = the minimise button, Resizable = the user
// may resize (a maximise button and free size; without it the size is fixed at the current one). The title bar
// itself always stays.
//
// Lifetime: owners hold a window through WindowRef. A window nobody holds is destroyed (deleteLater, so never inside
// one of its own events) as soon as it is off screen: at once when it already is, or when it is next closed. A
// minimised window is still on screen, so a window forgotten while minimised lives on until it is closed.
class ContentWindow : public QWidget {
    Q_OBJECT
public:
    enum StyleFlag { Closable = 0x1, Miniaturizable = 0x2, Resizable = 0x4 };
    Q_DECLARE_FLAGS(StyleMask, StyleFlag)

    // Wraps the controller's view (loading it first); the window is titled after the view and has every flag.
    static ContentWindow* windowWithContentViewController(ViewController* controller);
    // The window whose content is view, or nullptr.
    static ContentWindow* containing(const QWidget* view);

    ViewController* contentViewController() const { return controller_; }

    StyleMask styleMask() const { return styleMask_; }
    void setStyleMask(StyleMask mask);

    // Hidden: the title bar shows no text (windowTitle() is blank); title() keeps it.
    bool isTitleVisible() const { return titleVisible_; }
    void setTitleVisible(bool visible);
    QString title() const { return title_; }
    void setTitle(const QString& title);

    void center();
    // Shows the window (restoring it when minimised), raises it and gives it the keyboard.
    void makeKeyAndOrderFront();

    void setDelegate(QObject* delegate) { delegate_ = delegate; } // a WindowDelegate; not owned
    WindowDelegate* delegate() const { return dynamic_cast<WindowDelegate*>(delegate_.data()); }

    int holders() const { return holders_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class WindowRef;
    explicit ContentWindow(ViewController* controller);
    void applyFlags();
    void retain() { ++holders_; }
    void release();
    void destroyIfUnheld();

    ViewController* controller_;
    StyleMask styleMask_ = StyleMask(Closable | Miniaturizable | Resizable);
    bool titleVisible_ = true;
    QString title_;
    QPointer<QObject> delegate_;
    int holders_ = 0;
    bool destroying_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ContentWindow::StyleMask)

// A strong reference to a ContentWindow; dropping the last one lets the window go (see ContentWindow).
class WindowRef {
public:
    WindowRef() = default;
    explicit WindowRef(ContentWindow* window) : window_(window) {
        if (window_)
            window_->retain();
    }
    WindowRef(const WindowRef& other) : WindowRef(other.window_.data()) {}
    WindowRef& operator=(const WindowRef& other) {
        WindowRef copy(other);
        std::swap(window_, copy.window_);
        return *this;
    }
    ~WindowRef() { reset(); }

    void reset() {
        QPointer<ContentWindow> w = std::exchange(window_, nullptr);
        if (w)
            w->release();
    }
    ContentWindow* get() const { return window_.data(); }
    ContentWindow* operator->() const { return window_.data(); }
    explicit operator bool() const { return !window_.isNull(); }

private:
    QPointer<ContentWindow> window_;
};
