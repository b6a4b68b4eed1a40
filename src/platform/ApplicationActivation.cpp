/*
 * Raises each visible top-level window and requests activation for it in turn, leaving hidden ones
 * alone.
 */
#include "platform/Application.h"

#include <QApplication>
#include <QWidget>

namespace Application {

void activateIgnoringOtherApps() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        window->raise();
        window->activateWindow();
    }
}

} // namespace Application
