#pragma once

#include <QWidget>

// Placeholder until its window lands.
class AddCameraViewController : public QWidget {
    Q_OBJECT
public:
    explicit AddCameraViewController(QWidget* parent = nullptr);
};
