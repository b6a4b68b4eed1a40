#pragma once

#include "model/GoPro.h"
#include "model/SortDescriptor.h"

#include <QList>
#include <memory>

class ConnectedVolumes;

// The registered cameras, stored in the user defaults under "cameraList" as the UTF-8 text of a compact JSON array.
class KnownCamerasRepository {
public:
    static inline const QString cameraListKey = QStringLiteral("cameraList");

    GoProList knownCameraList;
    // Set once at start-up; does not own the card list (the application delegate owns both).
    std::weak_ptr<ConnectedVolumes> connectedVolumes;

    void addCamera(const GoProRef& camera);
    void removeCameras(const GoProList& cameras);
    void saveCameras();
    void loadCameras();
    void sortCameras(const SortDescriptor& descriptor);

    // The registry's array reader, shared with the fuzz target: the records, or nullopt when any part is unreadable.
    static std::optional<GoProList> decodeCameraList(const QByteArray& data);
    static QByteArray encodeCameraList(const GoProList& cameras);
};
