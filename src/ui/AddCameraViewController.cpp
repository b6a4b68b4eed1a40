#include "ui/AddCameraViewController.h"

AddCameraViewController::AddCameraViewController(QWidget* parent) : QWidget(parent) {}
