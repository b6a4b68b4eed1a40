/*
 * Assigns a letter to the selected card's camera and registers that camera. The presenter sets the
 * repository and the camera before each showing, and viewWillAppear() then resets the labels, text
 * and button, because the instance is reused. The rest keeps the outer frame at a fixed size: move
 * events, activation and a short-lived timer all lead to fitFrameToDecoration(), which acts only
 * when the size is off.
 */
#include "ui/AssignLetterViewController.h"

#include "model/KnownCamerasRepository.h"
#include "model/TextRules.h"
#include "platform/Analytics.h"
#include "ui/SettingsAlerts.h"
#include "ui/SettingsSheet.h"

#include "ui_assignletter.h"

namespace {
constexpr int frameWatchIntervalMs = 50;
constexpr int frameWatchLooks = 40; // two seconds
} // namespace

AssignLetterViewController::AssignLetterViewController(QWidget* parent)
    : SheetViewController(parent), ui_(std::make_unique<Ui::AssignLetterForm>()) {
    ui_->setupUi(this);
    volumePathLabel = ui_->volumePathLabel;
    serialNumberLabel = ui_->serialNumberLabel;
    letterTextBox = ui_->letterTextBox;
    assignLetterButton = ui_->assignLetterButton;
    cancelButton = ui_->cancelButton;
    connect(assignLetterButton, &QPushButton::clicked, this, &AssignLetterViewController::assignLetterClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    frameWatch_.setInterval(frameWatchIntervalMs);
    // The count goes up whether or not the frame needed a change, so the watch ends after 40 ticks
    // of 50 ms.
    connect(&frameWatch_, &QTimer::timeout, this, [this] {
        fitFrameToDecoration();
        if (++frameLooks_ >= frameWatchLooks)
            frameWatch_.stop();
    });
}

AssignLetterViewController::~AssignLetterViewController() = default;

void AssignLetterViewController::viewDidLoad() {
    SheetViewController::viewDidLoad();
    // textEdited: only the user's edits count, not the emptying at each appearance.
    connect(letterTextBox, &QLineEdit::textEdited, this, [this] { controlTextDidChange(letterTextBox); });
    Analytics::shared().trackEvent(openedEvent);
}

void AssignLetterViewController::applyFrame() {
    SettingsSheet::setFrameSize(this, frameWidth, frameHeight);
}

void AssignLetterViewController::viewWillAppear() {
    if (isWindow())
        applyFrame();
    // Without a camera, or with one that has no path, the label shows the error text and the
    // tooltip stays empty.
    const std::optional<QString> path = selectedCamera ? selectedCamera->volumePath : std::nullopt;
    volumePathLabel->setText(path.value_or(missingPathText));
    volumePathLabel->setToolTip(path.value_or(QString()));
    serialNumberLabel->setText(selectedCamera ? selectedCamera->cameraSerial : QString());
    letterTextBox->clear();
    // clear() emits no textEdited, so the button left enabled by the previous use has to be
    // disabled here.
    assignLetterButton->setEnabled(false);
    assignLetterButton->setDefault(true);
    letterTextBox->setFocus();
}

void AssignLetterViewController::viewDidAppear() {
    if (!isWindow())
        return;
    SettingsSheet::clearResizable(window());
    // Reset before starting, or a second appearance would begin with the count used up and stop
    // after one tick.
    frameLooks_ = 0;
    frameWatch_.start();
}

void AssignLetterViewController::moveEvent(QMoveEvent* event) {
    SheetViewController::moveEvent(event);
    fitFrameToDecoration();
}

void AssignLetterViewController::changeEvent(QEvent* event) {
    SheetViewController::changeEvent(event);
    // A sheet the dialog placed itself may get no move once decorated: its activation is another moment to look.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        fitFrameToDecoration();
}

void AssignLetterViewController::fitFrameToDecoration() {
    // A window manager reports its decoration only after the window is mapped: size the whole frame again then.
    const std::optional<QSize> around = SettingsSheet::decoration(this);
    // Compares content plus decoration with the wanted frame: with a decoration of 2 by 30,
    // content of 330 by 128 adds up to 332 by 158 and is left alone. This keeps repeated events
    // from resizing a frame that already fits. An absent or 0 by 0 decoration is taken as not
    // reported yet.
    if (isWindow() && isVisible() && around && !around->isNull() &&
        size() + *around != QSize(frameWidth, frameHeight)) {
        applyFrame();
        SettingsSheet::clearResizable(this);
    }
}

void AssignLetterViewController::controlTextDidChange(QObject* object) {
    auto* field = qobject_cast<QLineEdit*>(object);
    if (!field)
        return;
    assignLetterButton->setEnabled(!field->text().isEmpty());
}

void AssignLetterViewController::assignLetterClicked() {
    if (!knownCamerasRepository || !selectedCamera)
        return;
    const QString letter = letterTextBox->text();
    // Covers every registered camera, including an entry with the selected serial, so a letter
    // that entry already holds is refused too.
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList) {
        if (camera->cameraLetter && TextRules::equal(*camera->cameraLetter, letter)) {
            AlertPresenter::shared().runModal(SettingsAlerts::duplicateLetter());
            return;
        }
    }
    // Written only after the loop, so a refused letter leaves the card's record untouched. The
    // record is changed in place for the mounted-card list, while the repository receives a
    // separate object built from the same serial, letter and path.
    selectedCamera->cameraLetter = letter;
    knownCamerasRepository->addCamera(makeGoPro(selectedCamera->cameraSerial, letter, selectedCamera->volumePath));
    accept();
}
