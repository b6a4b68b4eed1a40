/*
 * Connects two tables to the lists of registered cameras and connected cards, and turns clicks and
 * edits into changes of those lists. Both tables share the same row, cell and record functions,
 * which tell them apart by object name. An edit runs through three calls in order:
 * controlTextShouldBeginEditing stores the shown values in preEditGoPro,
 * controlTextShouldEndEditing checks the typed text against the other cameras, and
 * controlTextDidEndEditing writes it to the record. That last step posts knownCamerasChanged,
 * whose observer saves the registry and reloads both tables. Each reload turns the Assign button
 * off until the selection changes again.
 */
#include "ui/SettingsViewController.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "model/TextRules.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/ContentWindow.h"
#include "ui/SettingsAlerts.h"
#include "ui/SettingsItemDelegate.h"
#include "ui/SettingsSheet.h"
#include "ui/SettingsTableModel.h"
#include "ui/SettingsTableView.h"
#include "ui/Storyboard.h"

#include "ui_settings.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace {

const QString removeOneMessage = QStringLiteral("Are you sure you want to remove this GoPro?");
const QString removeManyMessage = QStringLiteral("Are you sure you want to remove these GoPros?");
const QString removeButtonTitle = QStringLiteral("Remove");
const QString cancelButtonTitle = QStringLiteral("Cancel");
const QString assignLetterScene = QStringLiteral("AssignLetterViewController");

// A null table matches no identifier, so callers need no check of their own before asking.
bool isTable(const QTableView* table, const QString& identifier) {
    return table && TextRules::equal(table->objectName(), identifier);
}

} // namespace

SettingsViewController::SettingsViewController(QWidget* parent)
    : ViewController(parent), ui_(std::make_unique<Ui::SettingsForm>()) {
    // setupUi makes the widgets descendants of this controller, so the plain pointers copied below
    // stay valid until the base destructor deletes them.
    ui_->setupUi(this);
    settingsView = this;
    knownCamerasTableView = ui_->knownCamerasTableView;
    connectedVolumesTableView = ui_->connectedVolumesTableView;
    assignLetterButton = ui_->assignLetterButton;
    ejectButton = ui_->ejectButton;
    autoRenameCheckbox = ui_->autoRenameCheckbox;
    addButton = ui_->addButton;
    removeButton = ui_->removeButton;

    // The models ask for (row, column) while tableViewCell takes (column, row), hence the swapped
    // arguments. The functions capture this and read the lists at each call, so the models can be
    // built before the lists are known and report 0 rows until then.
    knownCamerasModel_ = new SettingsTableModel(
        {serialColumnTitle, letterColumnTitle}, true, [this] { return numberOfRowsInTableView(knownCamerasTableView); },
        [this](int row, int column) { return tableViewCell(knownCamerasTableView, column, row); },
        [this](int row) { return recordAt(knownCamerasTableView, row); }, this);
    connectedVolumesModel_ = new SettingsTableModel(
        {serialColumnTitle, letterColumnTitle, volumeColumnTitle}, false,
        [this] { return numberOfRowsInTableView(connectedVolumesTableView); },
        [this](int row, int column) { return tableViewCell(connectedVolumesTableView, column, row); },
        [this](int row) { return recordAt(connectedVolumesTableView, row); }, this);
    knownCamerasTableView->setModel(knownCamerasModel_);
    connectedVolumesTableView->setModel(connectedVolumesModel_);
    // Every reload turns Assign off; the card goes unselected with it, so that the next click on it is a selection
    // change again and can turn Assign back on.
    connectedVolumesTableView->setKeepsSelectionOnReload(false);
    // The table is the delegate's parent and deletes it; this controller is the owner that its
    // editors will question.
    knownCamerasTableView->setItemDelegate(new SettingsItemDelegate(this, knownCamerasTableView));
    // AnyKeyPressed is left out, so typing on a selected cell does not open an editor.
    knownCamerasTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    // Wide enough for a serial and a mount path such as /run/media/<user>/GOPRO_A_1.
    const int serialWidth = fontMetrics().horizontalAdvance(QStringLiteral("C3224850150512")) + 48;
    // The letter column is sized by its title, which needs the room, not by its contents.
    const int letterWidth = fontMetrics().horizontalAdvance(letterColumnTitle) + 36;
    knownCamerasTableView->horizontalHeader()->resizeSection(0, serialWidth + 80);
    knownCamerasTableView->horizontalHeader()->setStretchLastSection(true);
    connectedVolumesTableView->horizontalHeader()->resizeSection(0, serialWidth);
    connectedVolumesTableView->horizontalHeader()->resizeSection(1, letterWidth);
    connectedVolumesTableView->horizontalHeader()->setStretchLastSection(true);
    for (SettingsTableView* table : {knownCamerasTableView, connectedVolumesTableView})
        table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);

    for (SettingsTableView* table : {knownCamerasTableView, connectedVolumesTableView}) {
        connect(table, &SettingsTableView::selectionDidChange, this,
                [this, table] { tableViewSelectionDidChange(table); });
        connect(table, &SettingsTableView::didRemoveRowView, this,
                [this, table](int row) { tableViewDidRemoveRowView(table, row); });
        connect(table, &SettingsTableView::sortDescriptorsDidChange, this,
                [this, table] { tableViewSortDescriptorsDidChange(table); });
    }
    // Only registered cameras are edited: a press on the other table's header or on a button ends their edit first.
    knownCamerasTableView->endEditingBeforePressesOn(
        {connectedVolumesTableView->horizontalHeader()->viewport(), addButton, removeButton, assignLetterButton});
    connect(assignLetterButton, &QPushButton::clicked, this, &SettingsViewController::assignButtonClicked);
    connect(removeButton, &QPushButton::clicked, this, &SettingsViewController::removeButtonClicked);
    connect(addButton, &QPushButton::clicked, this, &SettingsViewController::performAddCameraSegue);
    // clicked, not toggled: only the user's own click is the checkbox's action.
    connect(autoRenameCheckbox, &QCheckBox::clicked, this, &SettingsViewController::autoRenameCheckboxChanged);
}

SettingsViewController::~SettingsViewController() {
    // The base destructor still lays the tables out as it hides them; by then this controller cannot answer.
    knownCamerasTableView->setModel(nullptr);
    connectedVolumesTableView->setModel(nullptr);
}

QSize SettingsViewController::sizeHint() const {
    // The form's own minimum wins where it is larger: a minimum of 700 by 500 gives 700 by 540.
    return QSize(std::max(640, minimumSizeHint().width()), std::max(540, minimumSizeHint().height()));
}

void SettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    Application::activateIgnoringOtherApps();
    updateAutoRenameCheckbox();
    // Without an AppDelegate the list pointers stay as they are, and the functions below cope with
    // null lists.
    if (AppDelegate* app = AppDelegate::shared()) {
        knownCamerasRepository = app->knownCamerasRepository;
        connectedVolumes = app->connectedVolumes;
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only this event saves the registry. The volume events below merely reload the tables.
    center.addObserver(subscriptions_, Events::knownCamerasChanged,
                       [this](const Notification&) { saveDataAndReloadTableViews(); });
    for (const QString& name :
         {Events::connectedVolumesChanged, Events::volumeConnected, Events::volumeDisconnected, Events::volumeChanged})
        center.addObserver(subscriptions_, name, [this](const Notification&) { reloadTableViews(); });
    setUpSortDescriptors();
    Analytics::shared().trackEvent(settingsOpenedEvent);
    // The views counted no rows before the lists were known.
    reloadTableViews();
}

// Handles both ways of being shown: in a ContentWindow only the Resizable bit is masked out and
// the other style bits stay, while any other window is fixed at the size it has now.
void SettingsViewController::viewDidAppear() {
    // In its own window the flag goes from the style mask, and the window manager offers no maximise with it.
    if (ContentWindow* window = ContentWindow::containing(this))
        window->setStyleMask(window->styleMask() & ~ContentWindow::StyleMask(ContentWindow::Resizable));
    else
        SettingsSheet::clearResizable(this->window());
}

void SettingsViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    // The event name does not say which window is going, so the settings window is named in the
    // notification's data.
    NotificationCenter::defaultCenter().post(Events::windowWillClose,
                                             QVariantMap{{Events::windowKey, Events::settingsWindow}});
}

void SettingsViewController::prepareForSegue(const StoryboardSegue& segue, QObject*) {
    // The new controller shares this repository object and gets no copy of it. Other destinations
    // are left untouched.
    if (auto* addCamera = qobject_cast<AddCameraViewController*>(segue.destination))
        addCamera->knownCamerasRepository = knownCamerasRepository;
}

void SettingsViewController::performAddCameraSegue() {
    Storyboard::performSegue(Storyboard::addCameraSegue, this);
}

// The column numbers must match the order of the titles passed to the models in the constructor.
// Cell contents follow the titles by themselves, but these numbers, and the 0 and 1 used by the
// edit and button code, do not.
void SettingsViewController::setUpSortDescriptors() {
    const SortDescriptor serial{QStringLiteral("serial"), true};
    const SortDescriptor letter{QStringLiteral("letter"), true};
    const SortDescriptor volume{QStringLiteral("volume"), true};
    knownCamerasTableView->setSortDescriptorPrototype(0, serial);
    knownCamerasTableView->setSortDescriptorPrototype(1, letter);
    connectedVolumesTableView->setSortDescriptorPrototype(0, serial);
    connectedVolumesTableView->setSortDescriptorPrototype(1, letter);
    connectedVolumesTableView->setSortDescriptorPrototype(2, volume);
}

void SettingsViewController::reloadTableViews() {
    knownCamerasTableView->reloadData();
    connectedVolumesTableView->reloadData();
}

// Runs for each knownCamerasChanged, so code that alters a record only has to post that event to
// have it saved and shown. The reload happens even when there is no repository.
void SettingsViewController::saveDataAndReloadTableViews() {
    if (knownCamerasRepository)
        knownCamerasRepository->saveCameras();
    reloadTableViews();
}

SettingsTableModel* SettingsViewController::modelOf(const QTableView* table) const {
    // Gives null for a table whose model has been taken away, as the destructor does;
    // tableViewCell then answers with an empty value.
    return table ? qobject_cast<SettingsTableModel*>(table->model()) : nullptr;
}

int SettingsViewController::numberOfRowsInTableView(const QTableView* table) const {
    // Any table other than the known cameras one is counted as the connected volumes table.
    if (isTable(table, knownCamerasTableIdentifier))
        return knownCamerasRepository ? int(knownCamerasRepository->knownCameraList.size()) : 0;
    return connectedVolumes ? int(connectedVolumes->connectedVolumesList.size()) : 0;
}

GoProRef SettingsViewController::recordAt(const QTableView* table, int row) const {
    const bool known = isTable(table, knownCamerasTableIdentifier);
    const GoProList* list = nullptr;
    if (known && knownCamerasRepository)
        list = &knownCamerasRepository->knownCameraList;
    else if (!known && connectedVolumes)
        list = &connectedVolumes->connectedVolumesList;
    // The view can ask for a row after a list has shrunk and before the reload has told it so;
    // such a row gets a null record.
    if (!list || row < 0 || row >= list->size())
        return {};
    return list->at(row);
}

QVariant SettingsViewController::tableViewCell(const QTableView* table, int column, int row) const {
    const SettingsTableModel* model = modelOf(table);
    if (!model)
        return {};
    const bool known = isTable(table, knownCamerasTableIdentifier);
    const GoProRef record = recordAt(table, row);
    if (!record)
        return {};
    // The title decides what a cell shows, not the column number, so the titles within one table
    // must differ.
    const QString title = model->title(column);
    if (known) {
        if (TextRules::equal(title, serialColumnTitle))
            return record->cameraSerial;
        // A registered camera without a letter (only from stored data) shows an empty cell.
        return record->cameraLetter.value_or(QString());
    }
    if (TextRules::equal(title, serialColumnTitle))
        return record->cameraSerial;
    // A card without a letter shows noneLetter, unlike a registered camera, whose cell stays
    // empty.
    if (TextRules::equal(title, letterColumnTitle))
        return record->cameraLetter.value_or(ConnectedVolumes::noneLetter);
    // The one title left is the volume column; a record without a path shows an empty cell.
    return record->volumePath.value_or(QString());
}

void SettingsViewController::tableViewSortDescriptorsDidChange(SettingsTableView* table) {
    // The tables show the lists in their own order, so sorting is passed to whoever holds the
    // list. There is no descriptor until a sortable header has been clicked.
    const std::optional<SortDescriptor> descriptor = table ? table->sortDescriptor() : std::nullopt;
    if (!descriptor)
        return;
    if (isTable(table, knownCamerasTableIdentifier)) {
        if (knownCamerasRepository)
            knownCamerasRepository->sortCameras(*descriptor);
    } else if (isTable(table, connectedVolumesTableIdentifier)) {
        if (connectedVolumes)
            connectedVolumes->sortVolumes(*descriptor);
    }
}

void SettingsViewController::setAssignKeyEquivalent(bool returnKey) {
    // With autoDefault on, a button in a dialog can become the default just by taking focus. With
    // it off, setDefault alone decides, and keyPressEvent relies on that flag.
    assignLetterButton->setAutoDefault(false);
    assignLetterButton->setDefault(returnKey);
}

void SettingsViewController::tableViewSelectionDidChange(QObject* object) {
    auto* table = qobject_cast<SettingsTableView*>(object);
    // Assign works on connected cards, so selecting a registered camera leaves the button as it
    // is.
    if (!isTable(table, connectedVolumesTableIdentifier))
        return;
    const int row = connectedVolumesTableView->selectedRow();
    // This return and the next leave the default flag alone. That is enough, because keyPressEvent
    // also requires the button to be enabled.
    if (row < 0) {
        assignLetterButton->setEnabled(false);
        return;
    }
    // A selected row that is scrolled out of sight has no visible text and is treated like no
    // selection.
    const std::optional<QString> serial = connectedVolumesTableView->visibleCellText(row, 0);
    if (!serial) {
        assignLetterButton->setEnabled(false);
        return;
    }
    // A card whose serial is already in the registry cannot be assigned again. With no repository
    // nothing counts as registered, so the button is enabled.
    const bool registered =
        knownCamerasRepository &&
        std::any_of(knownCamerasRepository->knownCameraList.cbegin(), knownCamerasRepository->knownCameraList.cend(),
                    [&](const GoProRef& camera) { return TextRules::equal(camera->cameraSerial, *serial); });
    assignLetterButton->setEnabled(!registered);
    setAssignKeyEquivalent(!registered);
}

// Both tables report here and neither argument is used, so a reload of either one turns Assign
// off. tableViewSelectionDidChange is what can enable it again.
void SettingsViewController::tableViewDidRemoveRowView(QTableView*, int) {
    assignLetterButton->setEnabled(false);
    setAssignKeyEquivalent(false);
}

void SettingsViewController::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier; masking it out makes that key count like Return,
    // while Ctrl+Return still goes to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (returnKey && modifiers == Qt::NoModifier && assignLetterButton->isDefault() &&
        assignLetterButton->isEnabled() && assignLetterButton->isVisible()) {
        event->accept();
        // click() emits clicked, so the key takes the same path through assignButtonClicked as the
        // mouse.
        assignLetterButton->click();
        return;
    }
    ViewController::keyPressEvent(event);
}

void SettingsViewController::updateAutoRenameCheckbox() {
    AppDelegate* app = AppDelegate::shared();
    if (!app)
        return;
    // setChecked does not emit clicked, so showing the stored value does not write it back.
    autoRenameCheckbox->setChecked(app->autoRenameSelected);
}

void SettingsViewController::autoRenameCheckboxChanged() {
    AppDelegate* app = AppDelegate::shared();
    if (!app)
        return;
    // The setting is kept twice: in AppDelegate, from which the checkbox is filled, and in
    // UserDefaults. Both must change together.
    app->autoRenameSelected = autoRenameCheckbox->checkState() == Qt::Checked;
    UserDefaults::standard().setBool(app->autoRenameSelected, QString::fromLatin1(AppDelegate::autoRenameSelectedKey));
}

AssignLetterViewController* SettingsViewController::assignLetterViewController() {
    // The sheet is created at the first use and then reused. A failed creation is not remembered,
    // so the next click tries again.
    if (!assignLetterViewController_) {
        auto* controller =
            Storyboard::main().instantiateController<AssignLetterViewController>(assignLetterScene, this);
        if (!controller)
            return nullptr;
        // An explicit hide keeps Qt from showing this child along with its parent before the sheet
        // is presented.
        controller->hide();
        assignLetterViewController_ = controller;
    }
    return assignLetterViewController_;
}

void SettingsViewController::assignButtonClicked() {
    const int row = connectedVolumesTableView->selectedRow();
    if (row < 0)
        return;
    // The card is looked up by the serial on screen, not by its row number, so a list reordered
    // since the last reload cannot yield the wrong card.
    const std::optional<QString> serial = connectedVolumesTableView->visibleCellText(row, 0);
    if (!serial || !connectedVolumes)
        return;
    GoProRef card;
    // The loop has no early exit: if two cards carry the same serial, the last one is taken.
    for (const GoProRef& candidate : connectedVolumes->connectedVolumesList)
        if (TextRules::equal(candidate->cameraSerial, *serial))
            card = candidate;
    if (!card)
        return;
    AssignLetterViewController* sheet = assignLetterViewController();
    if (!sheet)
        return;
    // As the sheet is reused, both values are set before each presentation; otherwise it would
    // still hold the card from the previous time.
    sheet->knownCamerasRepository = knownCamerasRepository;
    sheet->selectedCamera = card;
    SettingsSheet::present(sheet, this);
}

void SettingsViewController::removeButtonClicked() {
    if (!knownCamerasRepository)
        return;
    GoProList cameras;
    for (int row : knownCamerasTableView->selectedRowIndexes()) {
        // Every selected row counts, on screen or scrolled out of sight; a row the model lacks ends the action.
        const std::optional<QString> serial = knownCamerasTableView->cellText(row, 0);
        if (!serial)
            return;
        // Each record with this serial is collected, not only the one behind the selected row.
        for (const GoProRef& camera : knownCamerasRepository->knownCameraList)
            if (TextRules::equal(camera->cameraSerial, *serial))
                cameras.append(camera);
    }
    // With nothing selected no question is asked, and confirmGoProRemoval can count on at least
    // one camera.
    if (!cameras.isEmpty())
        confirmGoProRemoval(cameras);
}

void SettingsViewController::confirmGoProRemoval(const GoProList& cameras) {
    QStringList lines;
    // Gives one line per camera, such as "A: C3224850150512"; without a letter the line starts
    // with the colon.
    for (const GoProRef& camera : cameras)
        lines.append(camera->cameraLetter.value_or(QString()) + QStringLiteral(": ") + camera->cameraSerial);
    const Alert alert{cameras.size() == 1 ? removeOneMessage : removeManyMessage,
                      lines.join(QLatin1Char('\n')),
                      AlertStyle::Warning,
                      {removeButtonTitle, cancelButtonTitle}};
    // The answer may come after this window is gone; the registry and the list are kept for it.
    const std::shared_ptr<KnownCamerasRepository> repository = knownCamerasRepository;
    // The first button is Remove because it comes first in the alert's button list; swapping the
    // titles would make Cancel remove the cameras. The repository is used unchecked in the
    // callback, since removeButtonClicked has already returned for a null one.
    AlertPresenter::shared().beginSheetModal(alert, window(), [repository, cameras](int response) {
        if (response == Alert::firstButtonReturn)
            repository->removeCameras(cameras);
        // "Cancel": this controller was not presented by another one, so its window simply stays open.
    });
}

GoProList SettingsViewController::otherCameras() const {
    GoProList others;
    if (!knownCamerasRepository)
        return others;
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList) {
        // preEditGoPro is built from the shown texts and is not the record in the list, so values
        // are compared, not pointers. While editing X/A in a list of X/A and Y/B only Y/B is
        // returned, so typing X again is no duplicate. Without a stored edit all cameras are
        // returned.
        const bool matchesPreEditGoPro = preEditGoPro &&
                                         TextRules::equal(camera->cameraSerial, preEditGoPro->cameraSerial) &&
                                         TextRules::equal(camera->cameraLetter, preEditGoPro->cameraLetter);
        if (!matchesPreEditGoPro)
            others.append(camera);
    }
    return others;
}

bool SettingsViewController::controlTextShouldBeginEditing(QObject* control) {
    // Cleared before any check, so a refused start cannot leave the values of an earlier edit
    // behind.
    preEditGoPro.reset();
    const QModelIndex cell = knownCamerasTableView->indexForView(control);
    const int row = cell.row();
    if (row < 0 || cell.column() < 0)
        return false;
    const std::optional<QString> serial = knownCamerasTableView->visibleCellText(row, 0);
    const std::optional<QString> letter = knownCamerasTableView->visibleCellText(row, 1);
    // Both columns must be in view, whichever one is edited, because the snapshot needs the serial
    // and the letter.
    if (!serial || !letter)
        return false;
    // The snapshot keeps the old serial, by which the record is found again when the edit is
    // applied.
    preEditGoPro = makeGoPro(*serial, *letter, std::nullopt);
    return true;
}

bool SettingsViewController::controlDoCommand(QObject*, EditingCommand command) {
    // Answering true means the editor does not perform these two commands. InsertBacktab and
    // InsertNewline get false and are left to the editor.
    return command == EditingCommand::CancelOperation || command == EditingCommand::InsertTab;
}

bool SettingsViewController::controlTextShouldEndEditing(QObject* control, const QString& typedText) {
    const int column = knownCamerasTableView->indexForView(control).column();
    const GoProList others = otherCameras();
    // Empty text is refused in either column, without an alert.
    if (typedText.isEmpty())
        return false;
    if (column == 0) {
        // Only the other cameras are searched, so a serial left as it was passes.
        const bool inUse = std::any_of(others.cbegin(), others.cend(), [&](const GoProRef& camera) {
            return TextRules::equal(camera->cameraSerial, typedText);
        });
        if (inUse) {
            // The alert blocks until it is answered, and the table may be reloaded meanwhile. The
            // control may be gone by then, so nothing after this line may use it.
            AlertPresenter::shared().runModal(SettingsAlerts::duplicateSerial());
            return false;
        }
    } else {
        const bool inUse = std::any_of(others.cbegin(), others.cend(), [&](const GoProRef& camera) {
            // A camera without a letter cannot clash with the typed one.
            return camera->cameraLetter && TextRules::equal(*camera->cameraLetter, typedText);
        });
        if (inUse) {
            AlertPresenter::shared().runModal(SettingsAlerts::duplicateLetter());
            return false;
        }
    }
    return true;
}

void SettingsViewController::controlTextDidEndEditing(QObject* object) {
    auto* field = qobject_cast<QLineEdit*>(object);
    if (!field)
        return;
    // The editor is closed but not yet deleted, so its cell can still be looked up. This has to
    // happen before the notification below, as a model reset invalidates the editor's index.
    const int column = knownCamerasTableView->indexForView(field).column();
    if (!preEditGoPro || !knownCamerasRepository)
        return;
    const QString value = field->text();
    // The record is found by the serial it had before the edit, so the row may have moved in the
    // meantime.
    const QString recordedSerial = preEditGoPro->cameraSerial;
    if (column != 0) {
        for (const GoProRef& camera : knownCamerasRepository->knownCameraList)
            if (TextRules::equal(camera->cameraSerial, recordedSerial))
                camera->cameraLetter = value;
    } else {
        // The repository holds the volumes weakly; if they are gone, the serial still changes and
        // the camera is left without a path.
        const std::shared_ptr<ConnectedVolumes> volumes = knownCamerasRepository->connectedVolumes.lock();
        for (const GoProRef& camera : knownCamerasRepository->knownCameraList) {
            if (!TextRules::equal(camera->cameraSerial, recordedSerial))
                continue;
            camera->cameraSerial = value;
            // The old path belonged to the card with the old serial. Changing X to Y drops it and
            // takes the path of a connected card with serial Y, or leaves none if there is no such
            // card.
            camera->volumePath.reset();
            if (!volumes)
                continue;
            for (const GoProRef& card : volumes->connectedVolumesList)
                if (TextRules::equal(card->cameraSerial, value))
                    camera->volumePath = card->volumePath;
        }
    }
    // Has to come last: the observer in viewDidLoad saves the registry and reloads the tables, so
    // the records must already hold the new values.
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}
