#pragma once

#include "model/GoPro.h"

#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

class SettingsCellEditor;

// A Settings table: sorting is the owner's (a header click is reported, never applied here), a reload keeps the
// selected cameras selected wherever the list moved them (without a selection notice), Tab moves on to the next
// control of the window, and an edited cell closes only once its end check passes.
class SettingsTableView : public QTableView {
    Q_OBJECT
public:
    explicit SettingsTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // Rebuilds every row from the model. The rows of the records selected before stay selected (unless the table
    // keeps no selection across reloads), and the current row follows its record, or stays at its place (at most
    // the last row) when the record is gone.
    void reloadData();
    void setKeepsSelectionOnReload(bool keeps) { keepsSelectionOnReload_ = keeps; }
    // The text of a cell that is on screen at the moment; nullopt for a cell scrolled out of sight or absent.
    std::optional<QString> visibleCellText(int row, int column) const;
    // The text of any cell of the model, on screen or not; nullopt for a cell that does not exist.
    std::optional<QString> cellText(int row, int column) const;
    // The sorted selected row numbers, and the last of them (-1 when none).
    QList<int> selectedRowIndexes() const;
    int selectedRow() const;
    bool isReloading() const { return reloading_; }

    SettingsCellEditor* openCellEditor() const;
    // Tries to end an edit in progress as a click elsewhere in the table does (the end check runs, an accepted edit
    // is applied); false while the edit stays open.
    bool endEditing();
    // Closes an edit in progress without applying it.
    void discardEditing();

signals:
    void headerClicked(int column);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rememberSelection();

    bool reloading_ = false;
    bool keepsSelectionOnReload_ = true;
    // Read from the rows when the user changed the selection: by the next reload the list may have moved them.
    QList<std::weak_ptr<GoPro>> selectedRecords_;
    std::weak_ptr<GoPro> currentRecord_;
};
