/*
 * Opens a SettingsCellEditor over a cell and fills it from the model, while storing the text and
 * reacting to keys are left to that editor and the owner.
 */
#include "ui/SettingsItemDelegate.h"

#include "ui/SettingsCellEditor.h"

SettingsItemDelegate::SettingsItemDelegate(CellEditingDelegate* owner, QObject* parent)
    : QStyledItemDelegate(parent), owner_(owner) {}

QWidget* SettingsItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    return new SettingsCellEditor(parent, index, const_cast<SettingsItemDelegate*>(this), owner_);
}

void SettingsItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* cell = qobject_cast<SettingsCellEditor*>(editor);
    // The view calls this again when the row's data changes, so text the user has begun to change
    // must not be overwritten.
    if (cell && !cell->hasBegun())
        cell->setText(index.data(Qt::EditRole).toString());
}

void SettingsItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

bool SettingsItemDelegate::eventFilter(QObject*, QEvent*) {
    return false;
}
