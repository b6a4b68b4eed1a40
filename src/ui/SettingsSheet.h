#pragma once

#include <QSize>
#include <optional>

class QDialog;
class QWidget;

// A controller shown as a window-modal dialog over the presenter's window, and the sizing of such windows.
namespace SettingsSheet {

void present(QDialog* sheet, QWidget* presenter);
// What the window manager adds around the window (title bar, borders); nullopt while it has not said.
std::optional<QSize> decoration(const QWidget* window);
// Makes a window's whole frame (title bar included, once the window manager has told us its size) this size.
void setFrameSize(QWidget* window, int width, int height);
// Keeps the window at its current size.
void clearResizable(QWidget* window);

} // namespace SettingsSheet
