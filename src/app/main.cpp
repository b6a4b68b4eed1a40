#include "app/AppDelegate.h"
#include "platform/Application.h"
#include "platform/BundleInfo.h"
#include "platform/DesktopNotifications.h"
#include "platform/InstanceLock.h"
#include "platform/LinuxWorkspace.h"
#include "platform/LocalAnalytics.h"
#include "platform/MessageBoxAlertPresenter.h"
#include "platform/RunningInstance.h"
#include "platform/SettingsUserDefaults.h"
#include "platform/SystemVersion.h"
#include "ui/StatusBarManager.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

namespace {

const QString askedRunningInstance =
    QStringLiteral("Kestova is already running; its Configuration window has been opened.");
const QString couldNotAskRunningInstance = QStringLiteral(
    "Kestova is already running; it could not be asked over the session bus to open its Configuration window.");
const QString noTrayWithRestart =
    QStringLiteral("Kestova: no system tray is available, so its menu cannot be shown. Start Kestova again to open its "
                   "Configuration window.");
const QString noTray = QStringLiteral("Kestova: no system tray is available, so its menu cannot be shown.");

// How long a second start waits for the running one, which may itself still be starting.
constexpr int askTimeoutMs = 5000;

void printError(const QString& line) {
    QTextStream(stderr) << line << Qt::endl;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestova"));
    QApplication::setApplicationName(QStringLiteral("Kestova"));
    // A tray utility: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // One Kestova per user session: two would show two icons and race to rename the same card.
    const InstanceLock lock;
    if (lock.state() == InstanceLock::State::HeldByOther) {
        const bool asked = RunningInstance::askToOpenConfiguration(QDBusConnection::sessionBus(), askTimeoutMs);
        printError(asked ? askedRunningInstance : couldNotAskRunningInstance);
        return 0;
    }
    QApplication::setWindowIcon(BundleInfo::applicationIcon());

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
    const bool reachable = RunningInstance::serve(QDBusConnection::sessionBus(),
                                                  [&delegate] { delegate.statusBarManager->displaySettingsWindow(); });
    // Without a tray (GNOME without its extension, for one) nothing else leads to the windows.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        printError(reachable ? noTrayWithRestart : noTray);
    // Launch work runs as the event loop's first callback, as it does under a desktop's application framework.
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    return status;
}
