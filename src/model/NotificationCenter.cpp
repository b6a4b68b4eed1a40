/*
 * Delivers named events to handlers that their subscribers own. The centre holds weak references
 * only, so destroying a Subscriptions object is enough to unsubscribe. Handlers of one name run in
 * the order they were added, inside the call to post.
 */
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
    // Posting only skips dead entries; this sweep is what takes them out of the list.
    std::erase_if(entries_, [](const Entry& e) { return e.handler.expired(); });
    auto owned = std::make_shared<const Handler>(std::move(handler));
    entries_.push_back(Entry{name, owned});
    owner.handlers_.push_back(std::move(owned));
}

void NotificationCenter::post(const QString& name, std::optional<QVariantMap> userInfo) {
    // Snapshot first: handlers may subscribe, post or destroy subscribers while we iterate.
    std::vector<std::weak_ptr<const Handler>> targets;
    // A handler added during this delivery is not among the targets and first hears the next post
    // of the name.
    for (const Entry& e : entries_)
        if (e.name == name && !e.handler.expired())
            targets.push_back(e.handler);
    const Notification notification{name, std::move(userInfo)};
    for (const std::weak_ptr<const Handler>& target : targets) {
        // Held while it runs: a handler may destroy its own subscriber.
        if (const std::shared_ptr<const Handler> handler = target.lock())
            (*handler)(notification);
    }
}
