#include "ui/Storyboard.h"

#include "ui/AboutViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/SettingsViewController.h"

QWidget* Storyboard::instantiateController(const QString& identifier, QWidget* parent) const {
    if (identifier == QLatin1String("settingsViewController"))
        return new SettingsViewController(parent);
    if (identifier == QLatin1String("aboutViewController"))
        return new AboutViewController(parent);
    if (identifier == QLatin1String("AssignLetterViewController"))
        return new AssignLetterViewController(parent);
    return nullptr;
}
