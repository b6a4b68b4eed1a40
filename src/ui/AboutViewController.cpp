#include "ui/AboutViewController.h"

AboutViewController::AboutViewController(QWidget* parent) : QWidget(parent) {}
