#pragma once

#include <QWidget>

// Placeholder until its window lands.
class AboutViewController : public QWidget {
    Q_OBJECT
public:
    explicit AboutViewController(QWidget* parent = nullptr);
};
