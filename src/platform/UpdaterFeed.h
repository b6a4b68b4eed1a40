#pragma once

#include "platform/Alert.h"
#include "platform/Updater.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkReply;

// What a finished check tells the user, and the page a newer version can be fetched from.
struct UpdateCheckResult {
    enum class Kind { NewerAvailable, UpToDate, Failed, FromPackage };
    Kind kind = Kind::Failed;
    Alert alert;
    QUrl page; // NewerAvailable only
};

// Compares the feed {"version": "1.2.0", "url": "https://..."} with the installed version (numbers separated by
// dots, compared as numbers: 0.10 is newer than 0.9).
UpdateCheckResult evaluateUpdateFeed(const std::optional<QString>& installedVersion, const QByteArray& feed);
UpdateCheckResult failedUpdateCheck(const QString& reason);
UpdateCheckResult packagedUpdateCheck();

// Checks a small JSON feed over HTTP(S), asynchronously and with a timeout, and answers in a modal alert.
class FeedUpdater : public Updater {
    Q_OBJECT
public:
    static inline const QString openPageButton = QStringLiteral("Open Download Page");
    static inline const QString laterButton = QStringLiteral("Later");

    // An empty feed address means the program is updated by its package manager.
    explicit FeedUpdater(QUrl feed, int timeoutMs = 15000);
    ~FeedUpdater() override;

    bool isChecking() const { return !reply_.isNull(); }

public slots:
    void checkForUpdates() override;

signals:
    // After the user has seen the answer of one check.
    void checkFinished(UpdateCheckResult::Kind kind);

private:
    void replyFinished(QNetworkReply* reply);
    void present(const UpdateCheckResult& result);

    QUrl feed_;
    int timeoutMs_;
    QPointer<QNetworkReply> reply_;
};
