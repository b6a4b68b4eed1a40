/*
 * Turns an Alert into a QMessageBox and reports the clicked button as firstButtonReturn plus its
 * position. Both ways of showing share the building and the decoding: runModal blocks and returns
 * the number, while beginSheetModal returns at once and later hands it to the completion.
 */
#include "platform/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox* makeBox(const Alert& alert, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    switch (alert.style) {
    case AlertStyle::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case AlertStyle::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case AlertStyle::Informational:
        box->setIcon(QMessageBox::Information);
        break;
    }
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        // The position travels with the button, so the answer does not depend on the on-screen
        // order: the third button carries 2 and yields firstButtonReturn + 2.
        b->setProperty("alertIndex", i);
        if (i == 0)
            box->setDefaultButton(b);
    }
    return box;
}

int responseOf(QMessageBox* box) {
    QAbstractButton* clicked = box->clickedButton();
    const int index = clicked ? clicked->property("alertIndex").toInt() : 0;
    return Alert::firstButtonReturn + index;
}

} // namespace

int MessageBoxAlertPresenter::runModal(const Alert& alert) {
    QMessageBox* box = makeBox(alert, QApplication::activeWindow());
    box->exec();
    const int response = responseOf(box);
    delete box;
    return response;
}

void MessageBoxAlertPresenter::beginSheetModal(const Alert& alert, QWidget* window,
                                               std::function<void(int response)> completion) {
    QMessageBox* box = makeBox(alert, window);
    box->setWindowModality(Qt::WindowModal);
    // Closing only schedules the deletion, so the box still exists when the finished handler reads
    // the click. runModal's box lacks this attribute and is deleted by hand.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, completion = std::move(completion)](int) { completion(responseOf(box)); });
    box->open();
}
