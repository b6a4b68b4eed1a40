#include "ui/AboutViewController.h"

AboutViewController::AboutViewController(QWidget* parent) : ViewController(parent) {}
