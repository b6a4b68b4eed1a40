#include "ui/SettingsSheet.h"

#include <QDialog>

namespace SettingsSheet {

void present(QDialog* sheet, QWidget* presenter) {
    if (!sheet)
        return;
    if (!sheet->isWindow() || sheet->parentWidget() != presenter)
        sheet->setParent(presenter, Qt::Dialog);
    sheet->open();
    sheet->raise();
    sheet->activateWindow();
}

void setFrameSize(QWidget* window, int width, int height) {
    if (!window)
        return;
    const QSize decoration = window->frameGeometry().size() - window->geometry().size();
    const QSize content(std::max(1, width - decoration.width()), std::max(1, height - decoration.height()));
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->resize(content);
}

void clearResizable(QWidget* window) {
    if (window)
        window->setFixedSize(window->size());
}

} // namespace SettingsSheet
