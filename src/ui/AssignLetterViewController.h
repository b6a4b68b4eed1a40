#pragma once

#include <QWidget>

// Placeholder until its window lands.
class AssignLetterViewController : public QWidget {
    Q_OBJECT
public:
    explicit AssignLetterViewController(QWidget* parent = nullptr);
};
