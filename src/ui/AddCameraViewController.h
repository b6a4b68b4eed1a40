#pragma once

#include "ui/ViewController.h"

#include <memory>

class KnownCamerasRepository;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class AddCameraForm;
}

// Registers a camera from a typed serial number and letter. A new instance for each opening.
class AddCameraViewController : public SheetViewController {
    Q_OBJECT
public:
    static inline const QString openedEvent = QStringLiteral("Add Camera view opened");
    static inline const QString serialFieldIdentifier = QStringLiteral("serialTextField");
    static inline const QString letterFieldIdentifier = QStringLiteral("letterTextField");
    // The dynamic property that carries a text field's identifier.
    static inline const char* const identifierProperty = "identifier";

    explicit AddCameraViewController(QWidget* parent = nullptr);
    ~AddCameraViewController() override;

    // Outlets of the form.
    QLineEdit* serialTextField = nullptr;
    QLineEdit* letterTextField = nullptr;
    QPushButton* addCameraButton = nullptr;
    QLabel* warningLabel = nullptr;
    QPushButton* cancelButton = nullptr;

    std::shared_ptr<KnownCamerasRepository> knownCamerasRepository; // set while the segue is prepared
    bool serialEmpty = true;
    bool letterEmpty = true;

    void addCameraClicked();
    void controlTextDidChange(QObject* object);

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::unique_ptr<Ui::AddCameraForm> ui_;
};
