#pragma once

#include "ui/ViewController.h"

// Placeholder until its window lands.
class AssignLetterViewController : public ViewController {
    Q_OBJECT
public:
    explicit AssignLetterViewController(QWidget* parent = nullptr);
};
