/*
 * Answers the view by calling the functions its owner passed in; no row is stored here, and
 * reloadData only tells the view to ask again.
 */
#include "ui/SettingsTableModel.h"

SettingsTableModel::SettingsTableModel(QStringList titles, bool editable, RowCount rowCount, CellText cellText,
                                       RowRecord rowRecord, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), editable_(editable), rowCount_(std::move(rowCount)),
      cellText_(std::move(cellText)), rowRecord_(std::move(rowRecord)) {}

void SettingsTableModel::reloadData() {
    // Nothing is swapped between the two calls, but the pair makes the view drop its selection,
    // current index and persistent indexes, which is why SettingsTableView::reloadData restores
    // the first two.
    beginResetModel();
    endResetModel();
}

int SettingsTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no rows below them.
    return parent.isValid() ? 0 : rowCount_();
}

int SettingsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant SettingsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    // One text serves all three roles, so an elided cell can be read in full in its tool tip.
    return cellText_(index.row(), index.column());
}

QVariant SettingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return titles_.value(section);
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags SettingsTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable_)
        f |= Qt::ItemIsEditable;
    return f;
}
