#pragma once

#include "platform/SharedInstance.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

enum class AlertStyle { Warning, Informational, Critical };

struct Alert {
    static constexpr int firstButtonReturn = 1000; // the second button answers 1001, and so on

    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::Warning;
    QStringList buttons;
};

// Shows alerts: application-modal (returns once dismissed) or as a sheet on a window (answers later).
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    static AlertPresenter& shared() { return SharedInstance<AlertPresenter>::get(); }
    static void setShared(std::shared_ptr<AlertPresenter> p) { SharedInstance<AlertPresenter>::set(std::move(p)); }

    virtual int runModal(const Alert& alert) = 0;
    virtual void beginSheetModal(const Alert& alert, QWidget* window, std::function<void(int response)> completion) = 0;
};
