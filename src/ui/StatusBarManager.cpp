#include "ui/StatusBarManager.h"

StatusBarManager::StatusBarManager(std::shared_ptr<KnownCamerasRepository> repository,
                                   std::shared_ptr<ConnectedVolumes> volumes)
    : knownCamerasRepository(std::move(repository)), connectedVolumes(std::move(volumes)) {}
