#include "ui/SettingsTableView.h"

#include "ui/SettingsCellEditor.h"
#include "ui/SettingsTableModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

SettingsTableView::SettingsTableView(QWidget* parent) : QTableView(parent) {
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &SettingsTableView::headerClicked);
}

void SettingsTableView::reloadData() {
    auto* table = qobject_cast<SettingsTableModel*>(model());
    if (!table)
        return;
    const QList<int> selected = selectedRowIndexes();
    const int current = currentIndex().row();
    reloading_ = true;
    table->reloadData();
    const int rows = table->rowCount();
    QItemSelection keep;
    for (int row : selected)
        if (row < rows)
            keep.select(table->index(row, 0), table->index(row, table->columnCount() - 1));
    if (current >= 0 && current < rows)
        selectionModel()->setCurrentIndex(table->index(current, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(keep, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    reloading_ = false;
}

std::optional<QString> SettingsTableView::visibleCellText(int row, int column) const {
    if (!model() || !isVisible() || row < 0 || column < 0 || row >= model()->rowCount() ||
        column >= model()->columnCount())
        return std::nullopt;
    const QModelIndex index = model()->index(row, column);
    if (!visualRect(index).intersects(viewport()->rect()))
        return std::nullopt;
    return index.data(Qt::DisplayRole).toString();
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
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SettingsTableView::selectedRow() const {
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.last();
}

SettingsCellEditor* SettingsTableView::openCellEditor() const {
    const QList<SettingsCellEditor*> editors =
        viewport()->findChildren<SettingsCellEditor*>(QString(), Qt::FindDirectChildrenOnly);
    for (SettingsCellEditor* e : editors)
        if (e->isVisible() && !e->hasEnded())
            return e;
    return nullptr;
}

void SettingsTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    auto* cell = qobject_cast<SettingsCellEditor*>(editor);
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
    cell->didEnd();
}

bool SettingsTableView::endEditing() {
    SettingsCellEditor* cell = openCellEditor();
    if (!cell || !cell->hasBegun())
        return true;
    const QPointer<SettingsCellEditor> alive(cell);
    cell->requestClose();
    return alive && cell->hasEnded();
}

void SettingsTableView::discardEditing() {
    if (SettingsCellEditor* cell = openCellEditor())
        cell->discard();
}

void SettingsTableView::mousePressEvent(QMouseEvent* event) {
    // A click elsewhere in the table tries to end the edit first; a refused end keeps the click from moving on.
    if (!endEditing()) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}
