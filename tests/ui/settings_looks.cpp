// Shows the Settings window with a few registered cameras and mounted cards, then the Assign Letter sheet and the
// Add Camera view over it, and saves each window as a PNG in the folder given as the first argument. Ends with
// status 1 when a window could not be saved or the Assign Letter sheet has not sized its frame.

#include "MemoryPlatform.h"
#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/KnownCamerasRepository.h"
#include "ui/AddCameraViewController.h"
#include "ui/AssignLetterViewController.h"
#include "ui/ContentWindow.h"
#include "ui/SettingsTableView.h"
#include "ui/SettingsViewController.h"
#include "ui/Storyboard.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

namespace {

// A loaded machine can take a while to map a window.
constexpr int kExposeMs = 60000;

bool save(QWidget* window, const QString& path) {
    QTest::qWait(150);
    const bool ok = window->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << " (" << window->width() << "x"
                        << window->height() << ", frame " << window->frameGeometry().width() << "x"
                        << window->frameGeometry().height() << ")" << Qt::endl;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    MemoryPlatform platform;
    AppDelegate app;
    Application::setDelegate(&app);
    app.autoRenameSelected = true;
    KnownCamerasRepository& registry = *app.knownCamerasRepository;
    registry.knownCameraList = {
        makeGoPro("C3224850150512", QStringLiteral("A"), QStringLiteral("/media/alex/GOPRO_A")),
        makeGoPro("C3224850150599", QStringLiteral("B"), std::nullopt),
        makeGoPro("C3441325139013", QStringLiteral("C"), QStringLiteral("/media/alex/GOPRO_C_1"))};
    ConnectedVolumes& cards = *app.connectedVolumes;
    cards.connectedVolumesList = {
        makeGoPro("C3224850150512", QStringLiteral("A"), QStringLiteral("/media/alex/GOPRO_A")),
        makeGoPro("C3339201930012", std::nullopt, QStringLiteral("/media/alex/3A1F-0C2B")),
        makeGoPro("C3441325139013", QStringLiteral("C"), QStringLiteral("/run/media/alex/GOPRO_C_1"))};

    auto* settings =
        Storyboard::main().instantiateController<SettingsViewController>(QStringLiteral("settingsViewController"));
    if (!settings)
        return 1;
    ContentWindow* window = ContentWindow::windowWithContentViewController(settings);
    window->center();
    window->makeKeyAndOrderFront();
    if (!QTest::qWaitForWindowExposed(window, kExposeMs))
        return 1;
    // The unregistered card selected: Assign is on.
    QAbstractItemModel* mounted = settings->connectedVolumesTableView->model();
    settings->connectedVolumesTableView->selectionModel()->select(
        mounted->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    bool ok = save(window, folder + QStringLiteral("/settings.png"));

    settings->assignLetterButton->click();
    AssignLetterViewController* sheet = settings->assignLetterViewController();
    if (!sheet || !QTest::qWaitForWindowExposed(sheet, kExposeMs))
        return 1;
    QTest::keyClicks(sheet->letterTextBox, QStringLiteral("D"));
    // The sheet sizes its whole frame, title bar included, once the window manager has decorated it.
    const QSize frame(AssignLetterViewController::frameWidth, AssignLetterViewController::frameHeight);
    // As the window system has it now (the widget keeps the first frame margins it heard of).
    const auto frameNow = [sheet] { return sheet->windowHandle()->frameGeometry().size(); };
    QTest::qWaitFor([&] { return frameNow() == frame; }, kExposeMs);
    ok = save(sheet, folder + QStringLiteral("/assignletter.png")) && ok;
    if (frameNow() != frame) {
        QTextStream(stdout) << "the Assign Letter frame is " << frameNow().width() << "x" << frameNow().height()
                            << ", not " << frame.width() << "x" << frame.height() << Qt::endl;
        ok = false;
    }
    sheet->cancelButton->click();

    settings->addButton->click();
    auto* addCamera = settings->findChild<AddCameraViewController*>();
    if (!addCamera || !QTest::qWaitForWindowExposed(addCamera, kExposeMs))
        return 1;
    QTest::keyClicks(addCamera->serialTextField, QStringLiteral("C3441325139077"));
    QTest::keyClicks(addCamera->letterTextField, QStringLiteral("E"));
    ok = save(addCamera, folder + QStringLiteral("/addcamera.png")) && ok;
    addCamera->close();

    window->close();
    return ok ? 0 : 1;
}
