/*
 * Builds a new controller on each call by comparing the identifier with the scene names in turn.
 * The parent is passed on to the controller; without one, the caller has to take over the result.
 */
#include "ui/Storyboard.h"

#include "model/TextRules.h"
#include "ui/AboutViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/SettingsViewController.h"

QWidget* Storyboard::instantiateController(const QString& identifier, QWidget* parent) const {
    if (TextRules::equal(identifier, QStringLiteral("settingsViewController")))
        return new SettingsViewController(parent);
    if (TextRules::equal(identifier, QStringLiteral("aboutViewController")))
        return new AboutViewController(parent);
    if (TextRules::equal(identifier, QStringLiteral("AssignLetterViewController")))
        return new AssignLetterViewController(parent);
    return nullptr;
}
