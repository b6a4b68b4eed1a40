// Opens the Settings window the way "Configuration" does and, on commands read from standard input, the Assign
// Letter sheet and the Add Camera view over it, so that a script can look at them through the window manager.
//   settings | assign | add   waits until that window is on screen and prints "<name> <X window id>"
//   configuration             what the menu entry does: brings the Settings window forward
//   state                     prints whether Settings and the sheet are on screen, minimised, and which is active
//   close                     closes the open sheet and prints "closed"
//   quit                      ends
// Ends with status 1 after a minute without "quit".
#include "MemoryPlatform.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/KnownCamerasRepository.h"
#include "platform/Application.h"
#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/ContentWindow.h"
#include "ui/SettingsTableView.h"
#include "ui/SettingsViewController.h"
#include "ui/StatusBarManager.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Prints "<name> <id>" once the window is mapped and exposed.
void reportWhenExposed(const QString& name, QWidget* window) {
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [name, window, poll] {
        if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        poll->stop();
        poll->deleteLater();
        say(name + QLatin1Char(' ') + QString::number(window->winId()));
    });
    poll->start(20);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MemoryPlatform platform;
    AppDelegate delegate;
    Application::setDelegate(&delegate);
    delegate.knownCamerasRepository->knownCameraList = {
        makeGoPro(QStringLiteral("C3224850150512"), QStringLiteral("A"), QStringLiteral("/media/ann/GOPRO_A"))};
    delegate.connectedVolumes->connectedVolumesList = {
        makeGoPro(QStringLiteral("C3224850150512"), QStringLiteral("A"), QStringLiteral("/media/ann/GOPRO_A")),
        makeGoPro(QStringLiteral("C3339201930012"), std::nullopt, QStringLiteral("/media/ann/3A1F-0C2B"))};
    StatusBarManager& manager = *delegate.statusBarManager;

    QPointer<SettingsViewController> settings;
    QPointer<QWidget> sheet;
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        for (const QByteArray& command : QByteArray(buffer, int(n)).split('\n')) {
            if (command == "settings") {
                manager.displaySettingsWindow();
                ContentWindow* window = manager.settingsWindow.get();
                if (!window) {
                    say(QStringLiteral("no-settings"));
                    QCoreApplication::exit(1);
                    return;
                }
                settings = qobject_cast<SettingsViewController*>(window->contentViewController());
                reportWhenExposed(QStringLiteral("settings"), window);
            } else if (command == "assign" && settings) {
                // The unregistered card, then its Assign button, as a click would do it.
                QAbstractItemModel* cards = settings->connectedVolumesTableView->model();
                settings->connectedVolumesTableView->selectionModel()->select(
                    cards->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                settings->assignLetterButton->click();
                sheet = settings->assignLetterViewController();
                if (sheet)
                    reportWhenExposed(QStringLiteral("assign"), sheet);
            } else if (command == "add" && settings) {
                settings->addButton->click();
                sheet = settings->findChild<AddCameraViewController*>();
                if (sheet)
                    reportWhenExposed(QStringLiteral("add"), sheet);
            } else if (command == "configuration") {
                manager.displaySettingsWindow();
                say(QStringLiteral("configuration"));
            } else if (command == "state" && settings) {
                QWidget* window = settings->window();
                say(QStringLiteral("state settings-visible=%1 settings-minimized=%2 sheet-visible=%3 "
                                   "sheet-minimized=%4 active=%5")
                        .arg(window->isVisible())
                        .arg(window->isMinimized())
                        .arg(sheet && sheet->isVisible())
                        .arg(sheet && sheet->isMinimized())
                        .arg(QApplication::activeWindow() == window  ? QStringLiteral("settings")
                             : QApplication::activeWindow() == sheet ? QStringLiteral("sheet")
                                                                     : QStringLiteral("other")));
            } else if (command == "close") {
                if (sheet)
                    sheet->close();
                say(QStringLiteral("closed"));
            } else if (command == "quit") {
                QCoreApplication::exit(0);
            }
        }
    });
    QTimer::singleShot(60000, &app, [] {
        say(QStringLiteral("probe-timeout"));
        QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
