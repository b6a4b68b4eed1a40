#pragma once

// Installs the desktop's notification centres (both back ends) and decides which back end this desktop supports.
namespace DesktopNotifications {
void install();
}
