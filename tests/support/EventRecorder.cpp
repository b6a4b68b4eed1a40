/*
 * Collects the notifications delivered for the chosen names, so a test can check their order or
 * count them.
 */
#include "EventRecorder.h"

#include "model/Events.h"

EventRecorder::EventRecorder(const QStringList& names) {
    // The callback captures this, so the recorder must stay at its address while subscribed.
    for (const QString& name : names)
        NotificationCenter::defaultCenter().addObserver(subscriptions_, name,
                                                        [this](const Notification& n) { events.append(n); });
}

QStringList EventRecorder::names() const {
    QStringList out;
    for (const Notification& n : events)
        out.append(n.name);
    return out;
}

int EventRecorder::count(const QString& name) const {
    int c = 0;
    for (const Notification& n : events)
        if (n.name == name)
            ++c;
    return c;
}
