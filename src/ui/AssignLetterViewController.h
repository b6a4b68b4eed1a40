#pragma once

#include "model/GoPro.h"
#include "ui/ViewController.h"

#include <QTimer>
#include <memory>

class KnownCamerasRepository;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class AssignLetterForm;
}

// The sheet that gives a letter to the camera of one mounted card and registers that camera with the card's path.
// One instance serves every assignment of its Settings window.
class AssignLetterViewController : public SheetViewController {
    Q_OBJECT
public:
    static inline const QString openedEvent = QStringLiteral("Assign Letter view opened");
    static inline const QString missingPathText = QStringLiteral("Error");
    static constexpr int frameWidth = 332;
    static constexpr int frameHeight = 158;

    explicit AssignLetterViewController(QWidget* parent = nullptr);
    ~AssignLetterViewController() override;

    // Outlets of the form.
    QLabel* volumePathLabel = nullptr;
    QLabel* serialNumberLabel = nullptr;
    QLineEdit* letterTextBox = nullptr;
    QPushButton* assignLetterButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Set by the presenter before each presentation.
    std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    GoProRef selectedCamera; // the card's own record in the mounted-card list

    void assignLetterClicked();
    void controlTextDidChange(QObject* object);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyFrame();
    void fitFrameToDecoration();

    std::unique_ptr<Ui::AssignLetterForm> ui_;
    // Looks at the frame for a while after each appearance: a window manager may finish the decoration with no event
    // that reaches the window.
    QTimer frameWatch_;
    int frameLooks_ = 0;
};
