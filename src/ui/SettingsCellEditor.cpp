#include "ui/SettingsCellEditor.h"

#include <QAbstractItemDelegate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <optional>

namespace {

std::optional<EditingCommand> commandFor(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Escape:
        return EditingCommand::CancelOperation;
    case Qt::Key_Tab:
        return (key->modifiers() & Qt::ShiftModifier) ? EditingCommand::InsertBacktab : EditingCommand::InsertTab;
    case Qt::Key_Backtab:
        return EditingCommand::InsertBacktab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EditingCommand::InsertNewline;
    default:
        return std::nullopt;
    }
}

} // namespace

SettingsCellEditor::SettingsCellEditor(QWidget* parent, const QModelIndex& index, QAbstractItemDelegate* itemDelegate,
                                       CellEditingDelegate* owner)
    : QLineEdit(parent), index_(index), itemDelegate_(itemDelegate), owner_(owner) {
    setFrame(false);
    // Text only changes by typing, so the begin check sees every change (no drops, no context-menu paste).
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textEdited, this, &SettingsCellEditor::userChangedText);
}

void SettingsCellEditor::userChangedText() {
    if (begun_ || ended_)
        return;
    begun_ = owner_->controlTextShouldBeginEditing(this);
    if (begun_)
        return;
    // A refused begin leaves the cell unedited: undo the change and close without applying anything.
    const QSignalBlocker block(this);
    setText(index_.data(Qt::EditRole).toString());
    requestClose();
}

bool SettingsCellEditor::tryEnd() {
    if (ended_)
        return true;
    if (checking_)
        return false;
    checking_ = true;
    const QPointer<SettingsCellEditor> self(this);
    const bool ok = owner_->controlTextShouldEndEditing(this, text());
    // The duplicate alert runs its own event loop, in which a reload of the table may have deleted this editor.
    if (!self)
        return false;
    checking_ = false;
    if (ok)
        ended_ = true;
    return ok;
}

void SettingsCellEditor::didEnd() {
    owner_->controlTextDidEndEditing(this);
}

void SettingsCellEditor::requestClose() {
    if (itemDelegate_)
        emit itemDelegate_->closeEditor(this, QAbstractItemDelegate::NoHint);
}

void SettingsCellEditor::discard() {
    begun_ = false; // an undone edit applies nothing
    requestClose();
}

bool SettingsCellEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const std::optional<EditingCommand> command = commandFor(key);
        if (command && *command != EditingCommand::InsertBacktab) {
            // Keep window shortcuts (a dialog's Escape, focus chains) away from these keys while editing.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (owner_->controlDoCommand(this, *command)) {
                event->accept();
                return true;
            }
            if (*command == EditingCommand::InsertNewline || *command == EditingCommand::InsertTab) {
                event->accept();
                requestClose();
                return true;
            }
            if (*command == EditingCommand::CancelOperation) {
                event->accept();
                discard();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

void SettingsCellEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Leaving the cell is an attempt to end the edit. Look once the click that moved the focus has been handled:
    // a click in the table runs the check itself and may give the focus back.
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus() && begun_ && !ended_ && !checking_ && isVisible())
            requestClose();
    });
}
