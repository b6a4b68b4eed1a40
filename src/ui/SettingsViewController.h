#pragma once

#include "model/GoPro.h"
#include "model/NotificationCenter.h"
#include "ui/SettingsCellEditor.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <memory>

class AssignLetterViewController;
class ConnectedVolumes;
class KnownCamerasRepository;
class QCheckBox;
class QPushButton;
class QTableView;
class SettingsTableModel;
class SettingsTableView;
struct StoryboardSegue;

namespace Ui {
class SettingsForm;
}

// The Settings window: the registered cameras and the mounted camera cards, sorting, in-place editing of a
// registered camera, removal, the Assign Letter sheet, the Add Camera view and the automatic-renaming option.
// It writes the registry on every "knownCamerasChanged" for as long as it exists.
class SettingsViewController : public ViewController, public CellEditingDelegate {
    Q_OBJECT
public:
    static inline const QString knownCamerasTableIdentifier = QStringLiteral("knownCamerasTableView");
    static inline const QString connectedVolumesTableIdentifier = QStringLiteral("connectedVolumesTableView");
    static inline const QString serialColumnTitle = QStringLiteral("Serial Number");
    static inline const QString letterColumnTitle = QStringLiteral("Camera Letter");
    static inline const QString volumeColumnTitle = QStringLiteral("Volume Path");
    static inline const QString settingsOpenedEvent = QStringLiteral("Settings window opened");

    explicit SettingsViewController(QWidget* parent = nullptr);
    ~SettingsViewController() override;
    QSize sizeHint() const override;

    // Outlets of the form.
    QWidget* settingsView = nullptr;
    SettingsTableView* knownCamerasTableView = nullptr;
    SettingsTableView* connectedVolumesTableView = nullptr;
    QPushButton* assignLetterButton = nullptr;
    QPushButton* ejectButton = nullptr;
    QCheckBox* autoRenameCheckbox = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;

    std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    std::shared_ptr<ConnectedVolumes> connectedVolumes;
    GoProRef preEditGoPro;

    void reloadTableViews();
    void saveDataAndReloadTableViews();
    void setUpSortDescriptors();
    void assignButtonClicked();
    void removeButtonClicked();
    void confirmGoProRemoval(const GoProList& cameras);
    void autoRenameCheckboxChanged();
    void updateAutoRenameCheckbox();

    // The Assign Letter sheet, made on the first call and kept.
    AssignLetterViewController* assignLetterViewController();
    void prepareForSegue(const StoryboardSegue& segue, QObject* sender);

    // Table data source and delegate.
    int numberOfRowsInTableView(const QTableView* table) const;
    QVariant tableViewCell(const QTableView* table, int column, int row) const;
    void tableViewSortDescriptorsDidChange(SettingsTableView* table);
    void tableViewSelectionDidChange(QObject* table);
    void tableViewDidRemoveRowView(QTableView* table, int row);

    // In-place editing of a registered camera's cell.
    bool controlTextShouldBeginEditing(QObject* control) override;
    bool controlDoCommand(QObject* control, EditingCommand command) override;
    bool controlTextShouldEndEditing(QObject* control, const QString& typedText) override;
    void controlTextDidEndEditing(QObject* object) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsTableModel* modelOf(const QTableView* table) const;
    // The record at a row of a table's list, or null.
    GoProRef recordAt(const QTableView* table, int row) const;
    GoProList otherCameras() const;
    void setAssignKeyEquivalent(bool returnKey);
    void performAddCameraSegue();

    std::unique_ptr<Ui::SettingsForm> ui_;
    SettingsTableModel* knownCamerasModel_ = nullptr;
    SettingsTableModel* connectedVolumesModel_ = nullptr;
    QPointer<AssignLetterViewController> assignLetterViewController_;
    Subscriptions subscriptions_; // last: gone first, so no event reaches a half-destroyed controller
};
