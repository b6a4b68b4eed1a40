#include "ui/AddCameraViewController.h"

AddCameraViewController::AddCameraViewController(QWidget* parent) : ViewController(parent) {}
