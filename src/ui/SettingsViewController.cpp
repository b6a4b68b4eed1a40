#include "ui/SettingsViewController.h"

SettingsViewController::SettingsViewController(QWidget* parent) : QWidget(parent) {}
