#pragma once

#include "model/GoPro.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

// A table's rows as its owner reports them at each call: the model keeps no copy of the list, so the view always
// shows the list's own order. The owner answers the row count, each cell's text and the record behind each row.
class SettingsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowCount = std::function<int()>;
    using CellText = std::function<QVariant(int row, int column)>;
    using RowRecord = std::function<GoProRef(int row)>;

    SettingsTableModel(QStringList titles, bool editable, RowCount rowCount, CellText cellText, RowRecord rowRecord,
                       QObject* parent = nullptr);

    QString title(int column) const { return titles_.value(column); }
    // The record a row shows at the moment; null for a row that does not exist.
    GoProRef record(int row) const { return rowRecord_(row); }
    // Every row view goes: the view rebuilds all rows from the owner's answers.
    void reloadData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList titles_;
    bool editable_;
    RowCount rowCount_;
    CellText cellText_;
    RowRecord rowRecord_;
};
