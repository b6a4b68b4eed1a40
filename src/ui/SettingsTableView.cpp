/*
 * Keeps selection, sort state and an open cell edit consistent while the rows underneath are
 * rebuilt. Each user selection is stored as weak references to records, and reloadData looks those
 * records up again after the model reset has emptied the selection. A header click changes the
 * descriptor and reports it, leaving the sorting to the listener. Presses in the table, presses on
 * watched widgets and the closing of the window go through endEditing, which asks the editor to
 * close and then reads from it whether it did; closeEditor is the gate where the end check runs.
 */
#include "ui/SettingsTableView.h"

#include "ui/SettingsCellEditor.h"
#include "ui/SettingsTableModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <utility>

SettingsTableView::SettingsTableView(QWidget* parent) : QTableView(parent) {
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    // Tab goes on to the window's next control; the arrow keys move between rows and cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 puts the arrow on no column until a sortable header is clicked.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SettingsTableView::headerClicked);
    // Mouse presses reach the header's viewport, not the header widget, so the filter has to sit
    // there.
    endEditingBeforePressesOn({horizontalHeader()->viewport()});
}

void SettingsTableView::setModel(QAbstractItemModel* model) {
    // Without this, the previous model's resets would still be reported as this table's.
    for (const QMetaObject::Connection& connection : std::exchange(modelConnections_, {}))
        disconnect(connection);
    QTableView::setModel(model);
    selectedRecords_.clear();
    currentRecord_.reset();
    if (!model || !selectionModel())
        return;
    modelConnections_ = {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { emit didRemoveRowView(-1); }),
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int) { emit didRemoveRowView(first); }),
    };
    // The base class installs a new selection model with each model, so these connections are made
    // here and not in the constructor. Slots run in the order of connection: the records are
    // already remembered when selectionDidChange goes out, and a listener that reloads the table
    // keeps the new selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &SettingsTableView::rememberSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &SettingsTableView::rememberSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reloading_)
            emit selectionDidChange();
    });
}

void SettingsTableView::setSortDescriptorPrototype(int column, std::optional<SortDescriptor> prototype) {
    if (column < 0)
        return;
    // Skipped columns are filled with nullopt: setting column 2 first leaves 0 and 1 unsortable.
    if (column >= sortPrototypes_.size())
        sortPrototypes_.resize(column + 1);
    sortPrototypes_[column] = std::move(prototype);
}

void SettingsTableView::headerClicked(int column) {
    const bool sortable = column >= 0 && column < sortPrototypes_.size() && sortPrototypes_[column].has_value();
    if (sortable) {
        // A first click on column 0 takes its prototype as it is and a second one flips it. After
        // a click on sortable column 1, returning to 0 starts from the prototype again.
        if (sortColumn_ == column && sortDescriptor_)
            sortDescriptor_->ascending = !sortDescriptor_->ascending;
        else
            sortDescriptor_ = sortPrototypes_[column];
        sortColumn_ = column;
    }
    // The header flips its own indicator on a click; show ours instead.
    const bool ascending = sortDescriptor_ ? sortDescriptor_->ascending : true;
    // A click on an unsortable column also gets here: the arrow goes back to sortColumn_ and no
    // signal follows.
    horizontalHeader()->setSortIndicator(sortColumn_, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (sortable)
        emit sortDescriptorsDidChange();
}

void SettingsTableView::rememberSelection() {
    auto* table = qobject_cast<SettingsTableModel*>(model());
    // Changes made during a reload are intermediate states; reloadData stores the final one
    // itself.
    if (!table || reloading_)
        return;
    selectedRecords_.clear();
    for (int row : selectedRowIndexes())
        if (GoProRef record = table->record(row))
            selectedRecords_.append(record);
    currentRecord_ = currentIndex().isValid() ? table->record(currentIndex().row()) : GoProRef();
}

void SettingsTableView::reloadData() {
    auto* table = qobject_cast<SettingsTableModel*>(model());
    if (!table)
        return;
    // Both values are read before the reset invalidates the current index. With no current cell
    // the row is -1 and the column becomes 0.
    const int oldCurrentRow = currentIndex().row();
    const int currentColumn = std::max(0, currentIndex().column());
    reloading_ = true;
    table->reloadData();
    const int rows = table->rowCount();
    const GoProRef currentRecord = currentRecord_.lock();
    int currentRow = -1;
    QItemSelection keep;
    for (int row = 0; row < rows; ++row) {
        const GoProRef record = table->record(row);
        // A null row record would otherwise equal the null that an expired or unset currentRecord_
        // yields.
        if (!record)
            continue;
        if (currentRow < 0 && record == currentRecord)
            currentRow = row;
        // Records are matched by identity, not by serial, so a camera whose serial was just edited
        // stays selected.
        const bool selected = std::any_of(selectedRecords_.cbegin(), selectedRecords_.cend(),
                                          [&](const std::weak_ptr<GoPro>& kept) { return kept.lock() == record; });
        if (keepsSelectionOnReload_ && selected)
            keep.select(table->index(row, 0), table->index(row, table->columnCount() - 1));
    }
    // If the record at row 4 of 5 is gone, min(4, 3) makes row 3 current; with no rows left the
    // result is -1 and no current cell is set.
    if (currentRow < 0 && oldCurrentRow >= 0)
        currentRow = std::min(oldCurrentRow, rows - 1);
    // NoUpdate moves the current cell without selecting it, so the selection comes from keep
    // alone.
    if (currentRow >= 0)
        selectionModel()->setCurrentIndex(table->index(currentRow, currentColumn), QItemSelectionModel::NoUpdate);
    selectionModel()->select(keep, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    reloading_ = false;
    rememberSelection();
}

std::optional<QString> SettingsTableView::visibleCellText(int row, int column) const {
    const std::optional<QString> text = cellText(row, column);
    // A cell that is partly in view counts as visible.
    if (!text || !isVisible() || !visualRect(model()->index(row, column)).intersects(viewport()->rect()))
        return std::nullopt;
    return text;
}

std::optional<QString> SettingsTableView::cellText(int row, int column) const {
    if (!model() || row < 0 || column < 0 || row >= model()->rowCount() || column >= model()->columnCount())
        return std::nullopt;
    return model()->index(row, column).data(Qt::DisplayRole).toString();
}

QList<int> SettingsTableView::selectedRowIndexes() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    const QModelIndexList indexes = selectionModel()->selectedRows();
    for (const QModelIndex& i : indexes)
        rows.append(i.row());
    // The selection model lists rows in no promised order, and selectedRow relies on the largest
    // being last.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SettingsTableView::selectedRow() const {
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.last();
}

QModelIndex SettingsTableView::indexForView(const QObject* view) const {
    const auto* cell = qobject_cast<const SettingsCellEditor*>(view);
    // Editors are children of the viewport they were opened in, which tells this table's editors
    // from another table's.
    if (!cell || cell->parentWidget() != viewport())
        return {};
    return cell->cellIndex();
}

SettingsCellEditor* SettingsTableView::openCellEditor() const {
    const QList<SettingsCellEditor*> editors =
        viewport()->findChildren<SettingsCellEditor*>(QString(), Qt::FindDirectChildrenOnly);
    // A closed editor lives on until its deferred deletion, so hidden and ended ones are passed
    // over.
    for (SettingsCellEditor* e : editors)
        if (e->isVisible() && !e->hasEnded())
            return e;
    return nullptr;
}

void SettingsTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* cell = qobject_cast<SettingsCellEditor*>(editor);
    // An editor without changes has nothing to check and an ended one has passed already; these
    // close the stock way, with the hint respected.
    if (!cell || !cell->hasBegun() || cell->hasEnded()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    const QPointer<SettingsCellEditor> alive(cell);
    if (!cell->tryEnd()) {
        if (alive)
            cell->setFocus();
        return;
    }
    // Close first, then apply: applying reloads the table, which must find no open editor.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // The base class only schedules the deletion, so the editor can still be used here.
    cell->didEnd();
}

bool SettingsTableView::endEditing() {
    SettingsCellEditor* cell = openCellEditor();
    // An unchanged editor never blocks the caller and is left open here.
    if (!cell || !cell->hasBegun())
        return true;
    const QPointer<SettingsCellEditor> alive(cell);
    cell->requestClose();
    // requestClose gives no result, so the outcome is read from the editor. One destroyed
    // meanwhile gives false, which stops the press as well.
    return alive && cell->hasEnded();
}

void SettingsTableView::discardEditing() {
    if (SettingsCellEditor* cell = openCellEditor())
        cell->discard();
}

void SettingsTableView::endEditingBeforePressesOn(const QList<QWidget*>& targets) {
    for (QWidget* target : targets)
        target->installEventFilter(this);
}

void SettingsTableView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    QWidget* current = window();
    // The table may have moved to another window since it was last shown; the filter moves with
    // it.
    if (current == closeWatched_)
        return;
    if (closeWatched_)
        closeWatched_->removeEventFilter(this);
    closeWatched_ = current;
    closeWatched_->installEventFilter(this);
}

bool SettingsTableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // The window is watched for its closing alone, so presses on it pass. Returning true keeps
        // a press from its target.
        if (watched != closeWatched_ && !endEditing())
            return true;
    } else if (event->type() == QEvent::Close && watched == closeWatched_) {
        // Closing ends an edit in progress the same way; one that cannot end is dropped, and nothing else with it.
        if (!endEditing())
            discardEditing();
    }
    return QTableView::eventFilter(watched, event);
}

void SettingsTableView::mousePressEvent(QMouseEvent* event) {
    // A click elsewhere in the table tries to end the edit first; a refused end keeps the click from moving on.
    if (!endEditing()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}
