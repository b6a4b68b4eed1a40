#pragma once

#include <QWidget>

// A scene's controller and its view in one widget. The life-cycle hooks run as the view is loaded into a window
// (loadViewIfNeeded, once), each time it comes on screen (viewWillAppear, viewDidAppear) and each time it leaves the
// screen (viewWillDisappear: hidden, closed or its window minimised).
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr) : QWidget(parent) {}

    void loadViewIfNeeded() {
        if (loaded_)
            return;
        loaded_ = true;
        viewDidLoad();
    }
    bool isViewLoaded() const { return loaded_; }

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}

    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        loadViewIfNeeded();
        viewWillAppear();
        viewDidAppear();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        viewWillDisappear();
    }

private:
    bool loaded_ = false;
};
