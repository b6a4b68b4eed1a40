#include "app/AppDelegate.h"
#include "platform/Application.h"
#include "platform/DesktopNotifications.h"
#include "platform/LinuxWorkspace.h"
#include "platform/LocalAnalytics.h"
#include "platform/MessageBoxAlertPresenter.h"
#include "platform/SettingsUserDefaults.h"
#include "platform/SystemVersion.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestova"));
    QApplication::setApplicationName(QStringLiteral("Kestova"));
    // A tray utility: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    UserDefaults::setStandard(std::make_shared<SettingsUserDefaults>());
    AlertPresenter::setShared(std::make_shared<MessageBoxAlertPresenter>());
    DesktopNotifications::install();
    // Asking the notification server can take a moment; ask before the workspace takes its first reading of the
    // mount table, so a card mounted meanwhile is not both in the launch scan and reported as a new mount.
    (void)SystemVersion::supportsUserNotifications();
    Workspace::setShared(std::make_shared<LinuxWorkspace>());
    Analytics::setShared(std::make_shared<LocalAnalytics>());

    AppDelegate delegate;
    Application::setDelegate(&delegate);
    // Launch work runs as the event loop's first callback, as it does under a desktop's application framework.
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    return status;
}
