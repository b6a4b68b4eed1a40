#pragma once

#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/LegacyUserNotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "platform/VolumesFolder.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

// In-memory stand-ins for the platform services. MemoryPlatform installs a fresh set and restores nothing: each
// test's init() makes a new one.

class MemoryUserDefaults : public UserDefaults {
public:
    QVariant objectForKey(const QString& key) const override { return values.value(key); }
    void setObject(const QVariant& value, const QString& key) override {
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
        writes.append(key);
    }
    std::optional<QString> keepAside(const QString& key, const QByteArray& bytes) override {
        if (!canKeepAside)
            return std::nullopt;
        for (qsizetype i = 0; i < keptAside.size(); ++i)
            if (keptAside[i] == std::pair(key, bytes))
                return QStringLiteral("memory:%1").arg(i);
        keptAside.append({key, bytes});
        return QStringLiteral("memory:%1").arg(keptAside.size() - 1);
    }
    QHash<QString, QVariant> values;
    QStringList writes;
    QList<std::pair<QString, QByteArray>> keptAside;
    bool canKeepAside = true;
};

class MemoryAnalytics : public Analytics {
public:
    void start(const QString& appSecret, const QStringList& services) override {
        startedWith.append({appSecret, services});
    }
    void trackEvent(const QString& name) override { events.append(name); }
    QList<std::pair<QString, QStringList>> startedWith;
    QStringList events;
};

class MemoryUserNotificationCenter : public UserNotificationCenter {
public:
    void setDelegate(UserNotificationCenterDelegate* d) override { delegate_ = d; }
    UserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void setNotificationCategories(const QList<NotificationCategory>& c) override { categorySets.append(c); }
    void addNotificationRequest(const NotificationRequest& r) override { requests.append(r); }
    void requestAuthorization(AuthorizationOptions options,
                              std::function<void(bool, std::optional<QString>)> answer) override {
        authorizationRequests.append(options);
        answer(grant, grantError);
    }

    // Sends the user's answer to the delegate; returns how often the completion callback was called.
    int respond(const NotificationRequest& request, const QString& actionIdentifier,
                std::optional<QString> userText = std::nullopt);

    QList<QList<NotificationCategory>> categorySets;
    QList<NotificationRequest> requests;
    QList<AuthorizationOptions> authorizationRequests;
    bool grant = true;
    std::optional<QString> grantError;

private:
    UserNotificationCenterDelegate* delegate_ = nullptr;
};

class MemoryLegacyUserNotificationCenter : public LegacyUserNotificationCenter {
public:
    void setDelegate(LegacyUserNotificationCenterDelegate* d) override { delegate_ = d; }
    LegacyUserNotificationCenterDelegate* delegate() const override { return delegate_; }
    void deliverNotification(const UserNotification& n) override {
        delivered.append(n);
        if (delegate_)
            presented.append(delegate_->shouldPresentNotification(n));
    }
    // Sends an activation of a delivered notification back to the delegate.
    void activate(UserNotification notification, ActivationType type, std::optional<QString> response = std::nullopt) {
        notification.activationType = type;
        notification.response = std::move(response);
        if (delegate_)
            delegate_->didActivateNotification(notification);
    }

    QList<UserNotification> delivered;
    QList<bool> presented;

private:
    LegacyUserNotificationCenterDelegate* delegate_ = nullptr;
};

// Records every alert; answers modal ones from a queue (default: the first button) and keeps sheets pending until
// the test answers them.
class MemoryAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override {
        modalAlerts.append(alert);
        if (onModal)
            onModal(alert);
        if (answers.empty())
            return Alert::firstButtonReturn;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void beginSheetModal(const Alert& alert, QWidget* window, std::function<void(int)> completion) override {
        sheets.append(PendingSheet{alert, window, std::move(completion)});
    }
    // Answers the oldest pending sheet with the button at index.
    void answerSheet(int buttonIndex = 0) {
        PendingSheet sheet = sheets.takeFirst();
        answeredSheets.append(sheet.alert);
        sheet.completion(Alert::firstButtonReturn + buttonIndex);
    }

    struct PendingSheet {
        Alert alert;
        QWidget* window;
        std::function<void(int)> completion;
    };
    QList<Alert> modalAlerts;
    QList<PendingSheet> sheets;
    QList<Alert> answeredSheets;
    std::deque<int> answers;
    std::function<void(const Alert&)> onModal; // runs while the "modal" alert is up
};

// Volumes the test mounts by hand: folders the test made stand for mount points.
class MemoryWorkspace : public Workspace {
public:
    std::optional<QList<QUrl>> mountedVolumeURLs(bool skipHiddenVolumes) override {
        if (!listable)
            return std::nullopt;
        QList<QUrl> urls;
        for (const Volume& v : volumes)
            if (!skipHiddenVolumes || !v.hidden)
                urls.append(QUrl::fromLocalFile(v.path));
        return urls;
    }
    RenameResult setVolumeName(const QUrl& volume, const QString& name) override;

    void mount(const QString& path, bool hidden = false) {
        volumes.append(Volume{path, hidden});
        postMounted(QUrl::fromLocalFile(path));
    }
    void unmount(const QString& path) {
        volumes.removeIf([&](const Volume& v) { return v.path == path; });
        postUnmounted(path);
    }
    void rename(const QString& oldPath, const QString& newPath) {
        for (Volume& v : volumes)
            if (v.path == oldPath)
                v.path = newPath;
        postRenamed(QUrl::fromLocalFile(oldPath), QUrl::fromLocalFile(newPath));
    }
    // Adds a volume without telling anyone (already mounted at launch).
    void addVolume(const QString& path, bool hidden = false) { volumes.append(Volume{path, hidden}); }
    void post(const QString& name, std::optional<QVariantMap> info) {
        notificationCenter().post(name, std::move(info));
    }

    struct Volume {
        QString path;
        bool hidden = false;
    };
    QList<Volume> volumes;
    bool listable = true;
    // Renames: recorded; fail when failRenames is set; otherwise the folder keeps its path unless renameMoves is set.
    QList<std::pair<QUrl, QString>> renames;
    bool failRenames = false;
    QString failure = QStringLiteral("The volume cannot be renamed.");
    std::function<QString(const QString& parent, const QString& name)> mountPointFor; // where a renamed volume ends
};

// The volumes folder as the cards' first desktop had it, which most tests keep: a volume's name is what follows the
// first "Volumes/" of its path (a plain, case-sensitive search; the name may be empty or hold slashes), and the launch
// scan takes the mounts whose second path component is exactly "Volumes".
class MemoryVolumesFolder : public VolumesFolder {
public:
    MemoryVolumesFolder() : VolumesFolder(QString()) {}
    std::optional<QString> volumeName(const QString& path) const override;
    bool isInVolumesFolder(const QString& mountPath) const override;
};

struct MemoryPlatform {
    MemoryPlatform();
    std::shared_ptr<MemoryUserDefaults> defaults;
    std::shared_ptr<MemoryAnalytics> analytics;
    std::shared_ptr<MemoryUserNotificationCenter> userNotifications;
    std::shared_ptr<MemoryLegacyUserNotificationCenter> legacyNotifications;
    std::shared_ptr<MemoryAlertPresenter> alerts;
    std::shared_ptr<MemoryWorkspace> workspace;
    std::shared_ptr<MemoryVolumesFolder> volumesFolder;
};
