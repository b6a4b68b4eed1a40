#pragma once

#include <QDialog>
#include <QWidget>

// A scene's controller and its view in one widget. The life-cycle hooks run as the view is loaded into a window
// (loadViewIfNeeded, once), each time it comes on screen (viewWillAppear, viewDidAppear) and each time it leaves the
// screen (viewWillDisappear: hidden, closed or its window minimised).
template <class View> class ViewControllerOf : public View {
public:
    explicit ViewControllerOf(QWidget* parent = nullptr) : View(parent) {}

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
        View::showEvent(event);
        loadViewIfNeeded();
        viewWillAppear();
        viewDidAppear();
    }
    void hideEvent(QHideEvent* event) override {
        View::hideEvent(event);
        viewWillDisappear();
    }

private:
    bool loaded_ = false;
};

using ViewController = ViewControllerOf<QWidget>;
// A controller presented as a sheet: a dialog, so Return (the default button), Escape (reject) and closing behave as
// they do in any dialog.
using SheetViewController = ViewControllerOf<QDialog>;
