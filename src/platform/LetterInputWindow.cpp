/*
 * Builds a small dialog with a title, an optional text, an input field and two buttons. Accepting
 * it emits replied() with the typed text; cancelling emits nothing.
 */
#include "platform/LetterInputWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString cancelTitle = QStringLiteral("Cancel");
}

LetterInputWindow::LetterInputWindow(const QString& title, const QString& text, const QString& placeholder,
                                     const QString& buttonTitle, QWidget* parent)
    : QDialog(parent) {
    // The window must be created with new, and a pointer kept to it dangles once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("letterInputWindow"));
    setWindowTitle(title);

    titleLabel = new QLabel(title, this);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    // Outside input (a volume name) is shown as it is, never as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    textLabel = new QLabel(text, this);
    textLabel->setTextFormat(Qt::PlainText);
    // A hidden label takes no room in the layout, so an empty text leaves no gap.
    textLabel->setVisible(!text.isEmpty());

    responseField = new QLineEdit(this);
    responseField->setObjectName(QStringLiteral("responseField"));
    responseField->setPlaceholderText(placeholder);
    // Keeps the whole placeholder readable: one 100 pixels wide gives a minimum of 124.
    responseField->setMinimumWidth(responseField->fontMetrics().horizontalAdvance(placeholder) + 24);

    auto* buttons = new QDialogButtonBox(this);
    assignButton = buttons->addButton(buttonTitle, QDialogButtonBox::AcceptRole);
    assignButton->setObjectName(QStringLiteral("assignButton"));
    assignButton->setDefault(true);
    cancelButton = buttons->addButton(cancelTitle, QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Closing deletes the window only later, from the event loop, so the field can still be read
    // here.
    connect(this, &QDialog::accepted, this, [this] { emit replied(responseField->text()); });
    // An empty answer would register nothing; Return then does nothing either, as the default button is off.
    assignButton->setEnabled(false);
    // Emptying the field turns the button off again; a single space counts as text.
    connect(responseField, &QLineEdit::textChanged, this,
            [this](const QString& text) { assignButton->setEnabled(!text.isEmpty()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->addWidget(responseField);
    layout->addWidget(buttons);
}

void LetterInputWindow::present() {
    // Shown first, since raising and activating act on a visible window; the focus then goes to
    // the field rather than a button.
    show();
    raise();
    activateWindow();
    responseField->setFocus();
}
