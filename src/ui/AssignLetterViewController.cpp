#include "ui/AssignLetterViewController.h"

AssignLetterViewController::AssignLetterViewController(QWidget* parent) : QWidget(parent) {}
