/*
 * Collects a serial number and a letter and adds them to the repository as a new camera. Typing in
 * either field updates a pair of emptiness flags, which together enable the Add button. A click
 * checks the entry against the registered cameras, and only an entry without a clash is stored and
 * closes the sheet. The presenter has to set the repository first, as a click does nothing without
 * it.
 */
#include "ui/AddCameraViewController.h"

#include "model/KnownCamerasRepository.h"
#include "model/TextRules.h"
#include "platform/Analytics.h"
#include "ui/SettingsAlerts.h"
#include "ui/SettingsSheet.h"

#include "ui_addcamera.h"

AddCameraViewController::AddCameraViewController(QWidget* parent)
    : SheetViewController(parent), ui_(std::make_unique<Ui::AddCameraForm>()) {
    ui_->setupUi(this);
    serialTextField = ui_->serialTextField;
    letterTextField = ui_->letterTextField;
    addCameraButton = ui_->addCameraButton;
    warningLabel = ui_->warningLabel;
    cancelButton = ui_->cancelButton;
    connect(addCameraButton, &QPushButton::clicked, this, &AddCameraViewController::addCameraClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

AddCameraViewController::~AddCameraViewController() = default;

void AddCameraViewController::viewDidLoad() {
    SheetViewController::viewDidLoad();
    // textEdited reports typing but not setText(), so text set by code leaves the flags and the
    // button as they were.
    for (QLineEdit* field : {serialTextField, letterTextField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    Analytics::shared().trackEvent(openedEvent);
}

void AddCameraViewController::viewDidAppear() {
    if (isWindow())
        SettingsSheet::clearResizable(window());
}

void AddCameraViewController::controlTextDidChange(QObject* object) {
    auto* field = qobject_cast<QLineEdit*>(object);
    if (!field)
        return;
    const QVariant identifier = field->property(identifierProperty);
    // A field without the dynamic property yields an invalid QVariant; it then matches neither
    // identifier and changes no flag.
    const bool hasIdentifier = identifier.typeId() == QMetaType::QString;
    if (hasIdentifier && TextRules::equal(identifier.toString(), serialFieldIdentifier))
        serialEmpty = field->text().isEmpty();
    if (hasIdentifier && TextRules::equal(identifier.toString(), letterFieldIdentifier))
        letterEmpty = field->text().isEmpty();
    // Both flags start as true, so typing only the letter 7 leaves serialEmpty true and the button
    // disabled.
    addCameraButton->setEnabled(!serialEmpty && !letterEmpty);
}

void AddCameraViewController::addCameraClicked() {
    if (!knownCamerasRepository)
        return;
    const QString serial = serialTextField->text();
    const QString letter = letterTextField->text();
    // The first clash in list order picks the alert, with the serial tested before the letter on
    // the same camera. Returning without accept() keeps the sheet open with the typed text.
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList) {
        if (TextRules::equal(camera->cameraSerial, serial)) {
            AlertPresenter::shared().runModal(SettingsAlerts::duplicateSerial());
            return;
        }
        if (camera->cameraLetter && TextRules::equal(*camera->cameraLetter, letter)) {
            AlertPresenter::shared().runModal(SettingsAlerts::duplicateLetter());
            return;
        }
    }
    // No card is involved here, so the camera is registered without a volume path.
    knownCamerasRepository->addCamera(makeGoPro(serial, letter, std::nullopt));
    accept();
}
