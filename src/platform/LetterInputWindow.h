#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Kestova's own small window for typing the answer to a notification, for notification servers that offer buttons
// but no text field. Deletes itself when closed.
class LetterInputWindow : public QDialog {
    Q_OBJECT
public:
    LetterInputWindow(const QString& title, const QString& text, const QString& placeholder, const QString& buttonTitle,
                      QWidget* parent = nullptr);

    QLabel* titleLabel;
    QLabel* textLabel;
    QLineEdit* responseField;
    QPushButton* assignButton;
    QPushButton* cancelButton;

    // Shows the window in front of the others, its field ready for typing.
    void present();

signals:
    void replied(const QString& text);
};
