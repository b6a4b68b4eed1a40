#pragma once

#include "model/NotificationCenter.h"

#include <QStringList>

// Subscribes to the given names on the default centre and records every delivery in order.
class EventRecorder {
public:
    explicit EventRecorder(const QStringList& names);
    QStringList names() const;
    int count(const QString& name) const;
    void clear() { events.clear(); }

    QList<Notification> events;

private:
    Subscriptions subscriptions_;
};
