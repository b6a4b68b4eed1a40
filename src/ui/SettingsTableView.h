#pragma once

#include "model/GoPro.h"
#include "model/SortDescriptor.h"

#include <QList>
#include <QPointer>
#include <QTableView>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class SettingsCellEditor;

// A Settings table: sorting is the owner's (a header click changes the table's sort descriptor and is reported, the
// rows are never sorted here), a reload keeps the selected cameras selected wherever the list moved them (without a
// selection notice), Tab moves on to the next control of the window, and an edited cell closes only once its end
// check passes, also when the edit ends because of a press elsewhere or the window closing.
class SettingsTableView : public QTableView {
    Q_OBJECT
public:
    explicit SettingsTableView(QWidget* parent = nullptr);

    // The descriptor a click on the column's header makes current (none: the column does not sort). A second click
    // on the sorted column turns its descriptor round.
    void setSortDescriptorPrototype(int column, std::optional<SortDescriptor> prototype);
    // The table's current sort descriptor, if a header click has set one.
    std::optional<SortDescriptor> sortDescriptor() const { return sortDescriptor_; }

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

    SettingsCellEditor* openCellEditor() const;
    // The cell whose editor view is, or an invalid index (row and column -1) for a view that is none of this table's.
    QModelIndex indexForView(const QObject* view) const;
    // Tries to end an edit in progress as a click elsewhere in the table does (the end check runs, an accepted edit
    // is applied); false while the edit stays open.
    bool endEditing();
    // Closes an edit in progress without applying it.
    void discardEditing();
    // A press on target (a control beside the table) tries to end an edit in progress first; while the edit cannot
    // end, the press goes no further, so the control's action never sees a stale table. The table's own header is
    // guarded so from the start.
    void endEditingBeforePressesOn(const QList<QWidget*>& targets);

signals:
    // A header click changed the sort descriptor.
    void sortDescriptorsDidChange();
    // The selection changed, by the user or the program; a reload's own re-selection is none.
    void selectionDidChange();
    // Row views went away: every reload (row -1) and every removal of rows (the first one removed).
    void didRemoveRowView(int row);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rememberSelection();
    void headerClicked(int column);

    QVector<std::optional<SortDescriptor>> sortPrototypes_; // by column position
    std::optional<SortDescriptor> sortDescriptor_;
    int sortColumn_ = -1;
    QList<QMetaObject::Connection> modelConnections_;
    QPointer<QWidget> closeWatched_; // the window whose closing ends an edit in progress
    bool reloading_ = false;
    bool keepsSelectionOnReload_ = true;
    // Read from the rows when the user changed the selection: by the next reload the list may have moved them.
    QList<std::weak_ptr<GoPro>> selectedRecords_;
    std::weak_ptr<GoPro> currentRecord_;
};
