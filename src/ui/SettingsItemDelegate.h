#pragma once

#include <QStyledItemDelegate>

class CellEditingDelegate;

// Makes the registered-camera cells' editors. The edit never goes through the model: the editor reports to the
// owner, which changes the records and announces the change.
class SettingsItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SettingsItemDelegate(CellEditingDelegate* owner, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    // The editor handles its own keys and focus; the stock filter would end or revert the edit behind its back.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CellEditingDelegate* owner_;
};
