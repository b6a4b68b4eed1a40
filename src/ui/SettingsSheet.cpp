#include "ui/SettingsSheet.h"

#include <QDialog>
#include <QWindow>
#include <algorithm>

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

std::optional<QSize> decoration(const QWidget* window) {
    // Asked of the window itself: the widget keeps the first margins it heard of, and early ones can be nonsense
    // (negative, while the window manager is still framing the window).
    const QWindow* handle = window->windowHandle();
    if (!handle)
        return std::nullopt;
    const QMargins margins = handle->frameMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return std::nullopt;
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void setFrameSize(QWidget* window, int width, int height) {
    if (!window)
        return;
    const QSize around = decoration(window).value_or(QSize(0, 0));
    const QSize content(std::max(1, width - around.width()), std::max(1, height - around.height()));
    // Fixed in one step: a window that is resizable even for a moment may get a resize handle from the window
    // manager, and with it a taller frame.
    window->setFixedSize(content);
}

void clearResizable(QWidget* window) {
    if (window)
        window->setFixedSize(window->size());
}

} // namespace SettingsSheet
