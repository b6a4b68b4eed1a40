#pragma once

#include "ui/ViewController.h"

#include <QUrl>
#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class AboutViewController;
}

// The About window: name, version and build, a Donate button that opens the donation page, and Cancel.
class AboutViewController : public ViewController {
    Q_OBJECT
public:
    static inline const QString versionErrorText = QStringLiteral("(Version error)");
    static inline const QString buildErrorText = QStringLiteral("(Build version error)");
    static inline const QString openedEvent = QStringLiteral("About window opened");
    static inline const QString donateEvent = QStringLiteral("Donate button clicked");

    explicit AboutViewController(QWidget* parent = nullptr);
    ~AboutViewController() override;

    // Bound by the form.
    QPushButton* cancelButton = nullptr;
    QPushButton* donateButton = nullptr;
    QLabel* versionTextField = nullptr;

    // The build's donation page; invalid when the build has none.
    static QUrl donationPage();

public slots:
    void donateButtonClicked();
    void cancelButtonClicked();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

private:
    void closeWindow();
    std::unique_ptr<Ui::AboutViewController> ui_;
};
