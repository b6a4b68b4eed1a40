#pragma once

#include <memory>

class ConnectedVolumes;
class KnownCamerasRepository;

// Placeholder until the tray menu lands.
class StatusBarManager {
public:
    StatusBarManager(std::shared_ptr<KnownCamerasRepository> knownCamerasRepository,
                     std::shared_ptr<ConnectedVolumes> connectedVolumes);

    const std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    const std::shared_ptr<ConnectedVolumes> connectedVolumes;
};
