#pragma once

#include "model/GoPro.h"
#include "model/NotificationCenter.h"
#include "model/SortDescriptor.h"

#include <memory>

class KnownCamerasRepository;
class NotificationManager;

// The camera cards mounted at the moment, each with the letter of its registered camera ("NONE" once a letter
// reload finds its camera unregistered).
class ConnectedVolumes {
public:
    static inline const QString noneLetter = QStringLiteral("NONE");

    ConnectedVolumes(std::shared_ptr<NotificationManager> notificationManager,
                     std::shared_ptr<KnownCamerasRepository> knownCamerasRepository);
    ConnectedVolumes(const ConnectedVolumes&) = delete;
    ConnectedVolumes& operator=(const ConnectedVolumes&) = delete;

    const std::shared_ptr<NotificationManager> notificationManager;
    const std::shared_ptr<KnownCamerasRepository> knownCamerasRepository;
    GoProList connectedVolumesList;
    NotificationCenter& notificationCenter;

    void addVolume(const GoProRef& card, bool showNotification);
    void removeVolume(const QString& path);
    void removeLetterWithNotification(const Notification& notification);
    void reloadAssignedLetters();
    void sortVolumes(const SortDescriptor& descriptor);

private:
    bool isRegistered(const QString& serial) const;
    Subscriptions subscriptions_; // last: gone first, so no handler runs on a half-destroyed list
};
