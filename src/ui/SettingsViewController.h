#pragma once

#include <QWidget>

// Placeholder until its window lands.
class SettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget* parent = nullptr);
};
