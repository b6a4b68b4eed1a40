#include "ui/SettingsViewController.h"

SettingsViewController::SettingsViewController(QWidget* parent) : ViewController(parent) {}
