/*
 * Builds a real SettingsViewController from the storyboard over an AppDelegate whose camera and
 * card lists a test fills by hand. registerCamera() and mountCard() append to those lists without
 * posting an event, so rows meant to be there from the start are added before open(). open() then
 * shows the window and empties the records of events and stored writes, so that later counts hold
 * only what the test itself caused. The accessors for the two tables go through that window and
 * need an open() that succeeded.
 */
#pragma once

// A Settings window on the offscreen platform over an application delegate with in-memory platform services.

#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "RecordLists.h"
#include "TableClicks.h"
#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "ui/SettingsCellEditor.h"
#include "ui/SettingsTableView.h"
#include "ui/SettingsViewController.h"
#include "ui/Storyboard.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <memory>

inline const QStringList allEventNames{Events::windowWillClose,    Events::knownCamerasChanged,
                                       Events::knownCameraRemoved, Events::connectedVolumesChanged,
                                       Events::volumeConnected,    Events::volumeDisconnected,
                                       Events::volumeChanged,      Events::letterAssignedToMountedVolume};

// Members are built from top to bottom, so the platform services exist before the delegate and
// outlive it.
struct SettingsWindow {
    MemoryPlatform platform;
    AppDelegate app;
    std::unique_ptr<SettingsViewController> settings;
    EventRecorder events{allEventNames};

    SettingsWindow() { Application::setDelegate(&app); }
    // The window goes first, while the recorder, declared last, still exists; left to member
    // order, the recorder would be destroyed before it.
    ~SettingsWindow() { settings.reset(); }

    KnownCamerasRepository& registry() { return *app.knownCamerasRepository; }
    ConnectedVolumes& cards() { return *app.connectedVolumes; }

    // No path is given: this is a registration, not a mounted card. A serial may be in both lists,
    // as two separate records.
    GoProRef registerCamera(const QString& serial, std::optional<QString> letter) {
        GoProRef camera = makeGoPro(serial, std::move(letter), std::nullopt);
        registry().knownCameraList.append(camera);
        return camera;
    }
    GoProRef mountCard(const QString& serial, std::optional<QString> letter, const QString& path) {
        GoProRef card = makeGoPro(serial, std::move(letter), path);
        cards().connectedVolumesList.append(card);
        return card;
    }

    // Returns null if the controller can't be made or its window is never exposed, so callers
    // check the result. On a second call the new controller is made before the old one is
    // destroyed.
    SettingsViewController* open(QSize size = QSize(640, 560)) {
        settings.reset(
            Storyboard::main().instantiateController<SettingsViewController>(QStringLiteral("settingsViewController")));
        if (!settings)
            return nullptr;
        settings->resize(size);
        settings->show();
        if (!QTest::qWaitForWindowExposed(settings.get()))
            return nullptr;
        events.clear();
        platform.defaults->writes.clear();
        return settings.get();
    }

    SettingsTableView* known() const { return settings->knownCamerasTableView; }
    SettingsTableView* mounted() const { return settings->connectedVolumesTableView; }

    static QString cell(QTableView* table, int row, int column) {
        return table->model()->index(row, column).data().toString();
    }

    // Opens the editor of a registered camera's cell the way a user does: click, then double-click.
    SettingsCellEditor* edit(int row, int column) {
        clickCell(known(), row, column);
        QTest::mouseDClick(known()->viewport(), Qt::LeftButton, {}, cellCenter(known(), row, column));
        // Null when the double-click opened no editor; the caller has to check.
        SettingsCellEditor* editor = known()->openCellEditor();
        if (editor)
            editor->setFocus();
        return editor;
    }

    QStringList serials() const { return serialsOf(app.knownCamerasRepository->knownCameraList); }
    QStringList cardSerials() const { return serialsOf(app.connectedVolumes->connectedVolumesList); }
    // The serials of the stored "cameraList", in stored order.
    QStringList storedSerials() const {
        // A stored value that doesn't decode gives an empty list, the same result as a stored list
        // without cameras.
        return serialsOf(
            KnownCamerasRepository::decodeCameraList(platform.defaults->values.value("cameraList").toByteArray())
                .value_or(GoProList()));
    }
    int cameraListWrites() const { return int(platform.defaults->writes.count(QStringLiteral("cameraList"))); }
};
