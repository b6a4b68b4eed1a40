#include "model/NotificationCenter.h"

#include <algorithm>

std::optional<QString> Notification::textValue(const QString& key) const {
    if (!userInfo)
        return std::nullopt;
    const auto it = userInfo->constFind(key);
    if (it == userInfo->constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(Subscriptions& owner, const QString& name, Handler handler) {
    std::erase_if(entries_, [](const Entry& e) { return e.alive.expired(); });
    entries_.push_back(Entry{owner.token_, name, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::post(const QString& name, std::optional<QVariantMap> userInfo) {
    // Snapshot first: handlers may subscribe, post or destroy subscribers while we iterate.
    std::vector<Entry> targets;
    for (const Entry& e : entries_)
        if (e.name == name && !e.alive.expired())
            targets.push_back(e);
    const Notification notification{name, std::move(userInfo)};
    for (const Entry& e : targets) {
        if (e.alive.expired())
            continue;
        const std::shared_ptr<Handler> handler = e.handler;
        (*handler)(notification);
    }
}
