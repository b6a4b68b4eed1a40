#pragma once

#include "ui/ViewController.h"

// Placeholder until its window lands.
class SettingsViewController : public ViewController {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget* parent = nullptr);
};
