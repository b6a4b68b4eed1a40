#include "ui/AssignLetterViewController.h"

AssignLetterViewController::AssignLetterViewController(QWidget* parent) : ViewController(parent) {}
