#pragma once

#include "ui/ViewController.h"

// Placeholder until its window lands.
class AddCameraViewController : public ViewController {
    Q_OBJECT
public:
    explicit AddCameraViewController(QWidget* parent = nullptr);
};
