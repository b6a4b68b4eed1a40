#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One posted event: its name and its extra data (none, or a dictionary with text keys).
struct Notification {
    QString name;
    std::optional<QVariantMap> userInfo;

    // The entry under key when the extra data holds it as text; nullopt otherwise.
    std::optional<QString> textValue(const QString& key) const;
};

// Held by a subscriber as a member, it owns the subscriber's handlers: while it lives they are called; once it is
// destroyed they never are again, even in the middle of a delivery, and what they captured goes with them. The
// centres keep nothing of a subscriber alive.
class Subscriptions {
public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

private:
    friend class NotificationCenter;
    std::vector<std::shared_ptr<const std::function<void(const Notification&)>>> handlers_;
};

// Synchronous in-process event hub: a post returns after every current subscriber of the name has run, and a post
// made inside a handler is delivered at once, nested. There is no sender filter.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    void addObserver(Subscriptions& owner, const QString& name, Handler handler);
    void post(const QString& name, std::optional<QVariantMap> userInfo = std::nullopt);

private:
    struct Entry {
        QString name;
        std::weak_ptr<const Handler> handler; // owned by the subscriber's Subscriptions
    };
    std::vector<Entry> entries_;
};
