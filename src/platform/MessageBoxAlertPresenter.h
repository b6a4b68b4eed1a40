#pragma once

#include "platform/Alert.h"

// Alerts as QMessageBoxes: exec() for modal ones, a window-modal open() for sheets.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
    void beginSheetModal(const Alert& alert, QWidget* window, std::function<void(int response)> completion) override;
};
