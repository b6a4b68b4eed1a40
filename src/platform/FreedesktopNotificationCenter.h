#pragma once

#include "platform/FreedesktopNotifications.h"
#include "platform/LetterInputWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

// What both notification centres over org.freedesktop.Notifications share. The server keeps no payload, so each
// notification that can be answered (one with actions) is kept here as Kept, by the id the server gave it, until the
// server closes it; where the server has no text field, the answer is typed into Kestova's own input window.
template <class Kept> class FreedesktopNotificationCenter : public QObject {
public:
    ~FreedesktopNotificationCenter() override {
        if (QCoreApplication::instance()) {
            for (const QPointer<LetterInputWindow>& window : inputWindows_)
                delete window.data();
            delete server_.data();
        }
    }

    // Whether Kestova is the application the user works in. By default a Kestova window has the keyboard focus: Qt's
    // application state stays active on X after the last window has closed. Tests replace it.
    void setApplicationIsActive(std::function<bool()> test) { applicationIsActive_ = std::move(test); }

protected:
    using Composed = std::pair<FreedesktopNotifications::Message, Kept>;

    explicit FreedesktopNotificationCenter(const QDBusConnection& bus)
        // Owned by the application, so it goes before the bus does, even when this centre lives longer.
        : server_(new FreedesktopNotifications(bus, {}, QCoreApplication::instance())) {
        connect(server_, &FreedesktopNotifications::notificationClosed, this,
                [this](uint id) { delivered_.remove(id); });
        connect(server_, &FreedesktopNotifications::serverChanged, this, [this] { delivered_.clear(); });
    }

    FreedesktopNotifications* server() const { return server_; }
    bool applicationIsActive() const { return applicationIsActive_(); }
    std::optional<Kept> delivered(uint id) const {
        const auto it = delivered_.constFind(id);
        return it == delivered_.constEnd() ? std::nullopt : std::optional<Kept>(*it);
    }

    // Sends what compose makes of the current server's capabilities once they are known; only a message with
    // actions can come back, so only such a one is kept.
    void send(std::function<Composed(const QStringList& capabilities)> compose) {
        if (!server_)
            return;
        QPointer<FreedesktopNotificationCenter> self(this);
        server_->withCapabilities([self, compose = std::move(compose)](const QStringList& capabilities) {
            if (!self || !self->server_)
                return;
            Composed composed = compose(capabilities);
            const bool answerable = !composed.first.actions.isEmpty();
            self->server_->notify(composed.first, capabilities,
                                  [self, kept = std::move(composed.second), answerable](uint id) {
                                      if (self && answerable)
                                          self->delivered_.insert(id, kept);
                                  });
        });
    }

    // The notification was answered: it goes from the server.
    void answered(uint id) {
        if (server_)
            server_->close(id);
    }

    // Opens Kestova's own window for typing the answer to notification id; the typed text answers it, then goes to
    // replied.
    void askForText(uint id, const QString& title, const QString& text, const QString& placeholder,
                    const QString& buttonTitle, std::function<void(const QString& typed)> replied) {
        auto* window = new LetterInputWindow(title, text, placeholder, buttonTitle);
        inputWindows_.removeAll(nullptr);
        inputWindows_.append(window);
        connect(window, &LetterInputWindow::replied, this,
                [this, id, replied = std::move(replied)](const QString& typed) {
                    answered(id);
                    replied(typed);
                });
        window->present();
    }

private:
    QPointer<FreedesktopNotifications> server_;
    QHash<uint, Kept> delivered_;
    QList<QPointer<LetterInputWindow>> inputWindows_;
    std::function<bool()> applicationIsActive_ = [] { return QGuiApplication::focusWindow() != nullptr; };
};
