#pragma once

#include "platform/Alert.h"
#include "platform/Updater.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <optional>

class QNetworkReply;

// What a finished check tells the user, and the page a newer version can be fetched from.
struct UpdateCheckResult {
    enum class Kind { NewerAvailable, UpToDate, Failed, NoFeed, AlreadyChecking };
    Kind kind = Kind::Failed;
    Alert alert;
    QUrl page; // NewerAvailable only
};

// Compares the feed {"version": "1.2.0", "url": "https://..."} with the installed version (numbers separated by
// dots, compared as numbers: 0.10 is newer than 0.9).
UpdateCheckResult evaluateUpdateFeed(const std::optional<QString>& installedVersion, const QByteArray& feed);
UpdateCheckResult failedUpdateCheck(const QString& reason);
UpdateCheckResult noFeedUpdateCheck();
UpdateCheckResult alreadyCheckingUpdateCheck();

// Checks a small JSON feed over HTTP(S), asynchronously, and answers in a modal alert. What the server sends is
// bounded in size and in time: a server that sends for ever, or trickles, gets an answer within the deadline.
class FeedUpdater : public Updater {
    Q_OBJECT
public:
    static inline const QString openPageButton = QStringLiteral("Open Download Page");
    static inline const QString laterButton = QStringLiteral("Later");
    // The most of the feed that is read; a feed is a few dozen bytes.
    static constexpr qsizetype feedSizeLimit = 64 * 1024;

    // An empty feed address: this build has no update feed. deadlineMs bounds the whole check.
    explicit FeedUpdater(QUrl feed, int deadlineMs = 15000);
    ~FeedUpdater() override;

    bool isChecking() const { return !reply_.isNull(); }

public slots:
    void checkForUpdates() override;

signals:
    // After the user has seen the answer of one check (or that one is already running).
    void checkFinished(UpdateCheckResult::Kind kind);

private:
    void readAvailable(QNetworkReply* reply);
    // Ends the running check with this reason for the user.
    void stop(const QString& reason);
    void replyFinished(QNetworkReply* reply);
    void present(const UpdateCheckResult& result);

    QUrl feed_;
    int deadlineMs_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    std::optional<QString> stopReason_;
    QTimer deadline_;
};
