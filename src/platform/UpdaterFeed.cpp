#include "platform/UpdaterFeed.h"

#include "platform/BundleInfo.h"
#include "platform/WebBrowser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

namespace {

const QString versionMember = QStringLiteral("version");
const QString urlMember = QStringLiteral("url");

// Only whole dotted numbers count as versions: "1.2" yes, "1.2-beta" or "" no.
std::optional<QVersionNumber> parseVersion(const QString& text) {
    qsizetype suffix = 0;
    const QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    if (v.isNull() || suffix != text.size())
        return std::nullopt;
    return v.normalized(); // 1.0 and 1.0.0 are one version
}

Alert informational(const QString& message, const QString& informative, QStringList buttons = {}) {
    return Alert{message, informative, AlertStyle::Informational, std::move(buttons)};
}

} // namespace

UpdateCheckResult failedUpdateCheck(const QString& reason) {
    return UpdateCheckResult{
        UpdateCheckResult::Kind::Failed,
        Alert{QStringLiteral("Kestova could not check for updates"), reason, AlertStyle::Warning, {}},
        {}};
}

UpdateCheckResult packagedUpdateCheck() {
    return UpdateCheckResult{
        UpdateCheckResult::Kind::FromPackage,
        informational(QStringLiteral("Updates come from the installed package"),
                      QStringLiteral("This copy of Kestova is updated with the rest of your system, through your "
                                     "distribution's package manager.")),
        {}};
}

UpdateCheckResult evaluateUpdateFeed(const std::optional<QString>& installedVersion, const QByteArray& feed) {
    const std::optional<QVersionNumber> installed = installedVersion ? parseVersion(*installedVersion) : std::nullopt;
    if (!installed)
        return failedUpdateCheck(QStringLiteral("The version of this copy of Kestova is unknown."));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (document.isNull())
        return failedUpdateCheck(QStringLiteral("The update feed is not valid JSON: %1.").arg(error.errorString()));
    const QJsonObject object = document.object();
    const QJsonValue versionValue = object.value(versionMember);
    const std::optional<QVersionNumber> offered =
        versionValue.isString() ? parseVersion(versionValue.toString()) : std::nullopt;
    if (!document.isObject() || !offered)
        return failedUpdateCheck(QStringLiteral("The update feed does not name a version."));

    if (QVersionNumber::compare(*offered, *installed) <= 0)
        return UpdateCheckResult{
            UpdateCheckResult::Kind::UpToDate,
            informational(QStringLiteral("Kestova is up to date"),
                          QStringLiteral("Kestova %1 is the newest version available.").arg(*installedVersion)),
            {}};

    // The page comes from the network: only a web page may be opened, never a local file or another scheme.
    const QUrl page(object.value(urlMember).toString(), QUrl::StrictMode);
    if (!page.isValid() || (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) ||
        page.host().isEmpty())
        return failedUpdateCheck(
            QStringLiteral("The update feed does not give a web page for version %1.").arg(versionValue.toString()));
    return UpdateCheckResult{
        UpdateCheckResult::Kind::NewerAvailable,
        informational(
            QStringLiteral("A new version of Kestova is available"),
            QStringLiteral("Kestova %1 is available; you have %2.").arg(versionValue.toString(), *installedVersion),
            {FeedUpdater::openPageButton, FeedUpdater::laterButton}),
        page};
}

FeedUpdater::FeedUpdater(QUrl feed, int timeoutMs) : feed_(std::move(feed)), timeoutMs_(timeoutMs) {}

FeedUpdater::~FeedUpdater() {
    if (reply_) {
        reply_->disconnect(this); // no answer to show once the updater is gone
        reply_->abort();
    }
}

void FeedUpdater::checkForUpdates() {
    if (isChecking())
        return; // one check at a time; its answer is on the way
    if (feed_.isEmpty()) {
        present(packagedUpdateCheck());
        return;
    }
    // One access manager per check: nothing of the network stays behind between checks (or at exit).
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed_);
    request.setTransferTimeout(timeoutMs_);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, network] {
        network->deleteLater();
        replyFinished(reply);
    });
}

void FeedUpdater::replyFinished(QNetworkReply* reply) {
    reply->deleteLater();
    reply_.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        present(failedUpdateCheck(
            QStringLiteral("The update server did not answer within %1 seconds.").arg(timeoutMs_ / 1000.0, 0, 'g', 3)));
    } else if (status != 0 && (status < 200 || status > 299)) {
        present(failedUpdateCheck(QStringLiteral("The update server answered with HTTP status %1.").arg(status)));
    } else if (reply->error() != QNetworkReply::NoError) {
        present(
            failedUpdateCheck(QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString())));
    } else {
        present(evaluateUpdateFeed(BundleInfo::main().textValue(BundleInfo::shortVersionStringKey), reply->readAll()));
    }
}

void FeedUpdater::present(const UpdateCheckResult& result) {
    const int response = AlertPresenter::shared().runModal(result.alert);
    if (result.kind == UpdateCheckResult::Kind::NewerAvailable && response == Alert::firstButtonReturn)
        WebBrowser::openURL(result.page);
    emit checkFinished(result.kind);
}
