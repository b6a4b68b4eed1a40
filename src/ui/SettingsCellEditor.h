#pragma once

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemDelegate;

// The commands a cell editor hands to its owner before acting on them.
enum class EditingCommand { CancelOperation, InsertTab, InsertBacktab, InsertNewline };

// What the owner of an editable table answers while one of its cells is edited.
class CellEditingDelegate {
public:
    virtual ~CellEditingDelegate() = default;
    // Asked at the first change the user makes; false: the cell is not edited at all.
    virtual bool controlTextShouldBeginEditing(QObject* control) = 0;
    // true: the command counts as handled and is not performed.
    virtual bool controlDoCommand(QObject* control, EditingCommand command) = 0;
    // Asked at every attempt to leave the cell; false: the cell stays in editing with the typed text.
    virtual bool controlTextShouldEndEditing(QObject* control, const QString& typedText) = 0;
    // After an accepted end; object is the editor that was closed.
    virtual void controlTextDidEndEditing(QObject* object) = 0;
};

// The text field of one edited cell. It asks its owner before the first change and before every end, and ends
// only through the view's closeEditor, so a refused end keeps it open.
class SettingsCellEditor : public QLineEdit {
    Q_OBJECT
public:
    SettingsCellEditor(QWidget* parent, const QModelIndex& index, QAbstractItemDelegate* itemDelegate,
                       CellEditingDelegate* owner);

    QModelIndex cellIndex() const { return index_; }
    bool hasBegun() const { return begun_; }
    bool hasEnded() const { return ended_; }

    // Runs the end-of-editing check once per attempt; true when the edit may end. The editor may be gone once it
    // returns false (a reload while the duplicate alert was up): callers hold it in a QPointer.
    bool tryEnd();
    // Called by the view once the editor is closed after an accepted end.
    void didEnd();
    // Asks the view to close this editor (the view's gate runs the end check).
    void requestClose();
    // Closes this editor without applying anything, as Escape does in a plain cell.
    void discard();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void userChangedText();

    QPersistentModelIndex index_;
    QPointer<QAbstractItemDelegate> itemDelegate_;
    CellEditingDelegate* owner_;
    bool begun_ = false;
    bool ended_ = false;
    bool checking_ = false;
};
