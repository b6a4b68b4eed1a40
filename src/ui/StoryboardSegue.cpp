#include "ui/Storyboard.h"

// Placeholder until the Add Camera view lands.
QWidget* Storyboard::performSegue(const QString&, QWidget*) { return nullptr; }
