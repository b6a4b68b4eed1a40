#pragma once

#include "ui/ViewController.h"

// Placeholder until its window lands.
class AboutViewController : public ViewController {
    Q_OBJECT
public:
    explicit AboutViewController(QWidget* parent = nullptr);
};
