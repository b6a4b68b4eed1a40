/*
 * Fetches the update feed, compares its version with the installed one and shows the answer in an
 * alert. checkForUpdates starts a request and a deadline timer, readyRead gathers bytes in body_,
 * and replyFinished turns the end of the reply into one result for present. A check that is cut
 * short records its cause in stopReason_, which takes precedence over the error of the aborted
 * reply. reply_ marks the running check: while it is set, a further call gets only a notice.
 */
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
// Texts from the feed are shown at most this long.
constexpr qsizetype shownTextLimit = 40;

// A text from the network as an alert may show it: long ones cut in the middle.
QString shown(const QString& text) {
    if (text.size() <= shownTextLimit)
        return text;
    // Keeps 20 characters from the start and 19 from the end, so with the ellipsis the result is
    // exactly 40 long.
    return text.left(shownTextLimit / 2) + QChar(0x2026) + text.right(shownTextLimit / 2 - 1);
}

// Only whole dotted numbers count as versions: "1.2" yes, "1.2-beta" or "" no.
std::optional<QVersionNumber> parseVersion(const QString& text) {
    // fromString stops at the first character it cannot use and puts its index in suffix:
    // "1.2-beta" gives 3 of 8, so the text is refused.
    qsizetype suffix = 0;
    const QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    if (v.isNull() || suffix != text.size())
        return std::nullopt;
    return v.normalized(); // 1.0 and 1.0.0 are one version
}

Alert informational(const QString& message, const QString& informative, QStringList buttons = {}) {
    return Alert{message, informative, AlertStyle::Informational, std::move(buttons)};
}

QString tooLargeReason() {
    return QStringLiteral("The update feed is larger than %1 KiB.").arg(FeedUpdater::feedSizeLimit / 1024);
}

} // namespace

UpdateCheckResult failedUpdateCheck(const QString& reason) {
    return UpdateCheckResult{
        UpdateCheckResult::Kind::Failed,
        Alert{QStringLiteral("Kestova could not check for updates"), reason, AlertStyle::Warning, {}},
        {}};
}

UpdateCheckResult noFeedUpdateCheck() {
    return UpdateCheckResult{
        UpdateCheckResult::Kind::NoFeed,
        informational(QStringLiteral("This build has no update feed"),
                      QStringLiteral("This copy of Kestova was built without the address of an update feed, so it "
                                     "cannot look for newer versions.")),
        {}};
}

UpdateCheckResult alreadyCheckingUpdateCheck() {
    return UpdateCheckResult{UpdateCheckResult::Kind::AlreadyChecking,
                             informational(QStringLiteral("Kestova is already checking for updates"),
                                           QStringLiteral("The answer will follow as soon as the update server has "
                                                          "given it, or the check has taken too long.")),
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
    // For a JSON array, object() is empty: the lookups find nothing and the test below reports the
    // missing version.
    const QJsonObject object = document.object();
    const QJsonValue versionValue = object.value(versionMember);
    const std::optional<QVersionNumber> offered =
        versionValue.isString() ? parseVersion(versionValue.toString()) : std::nullopt;
    if (!document.isObject() || !offered)
        return failedUpdateCheck(QStringLiteral("The update feed does not name a version."));

    // An older offer counts as up to date too, and the url is then not looked at. Offered 1.2.0
    // and installed 1.2 both normalise to 1.2 and compare as 0.
    if (QVersionNumber::compare(*offered, *installed) <= 0)
        return UpdateCheckResult{
            UpdateCheckResult::Kind::UpToDate,
            informational(QStringLiteral("Kestova is up to date"),
                          QStringLiteral("Kestova %1 is the newest version available.").arg(shown(*installedVersion))),
            {}};

    // The page comes from the network: only a web page may be opened, never a local file or another scheme.
    const QUrl page(object.value(urlMember).toString(), QUrl::StrictMode);
    // A missing url, or one that is not a string, gives an empty and therefore invalid address, so
    // it ends here as well.
    if (!page.isValid() || (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) ||
        page.host().isEmpty())
        return failedUpdateCheck(QStringLiteral("The update feed does not give a web page for version %1.")
                                     .arg(shown(versionValue.toString())));
    // The order of the buttons matters: present opens the page when the first one is chosen.
    return UpdateCheckResult{UpdateCheckResult::Kind::NewerAvailable,
                             informational(QStringLiteral("A new version of Kestova is available"),
                                           QStringLiteral("Kestova %1 is available; you have %2.")
                                               .arg(shown(versionValue.toString()), shown(*installedVersion)),
                                           {FeedUpdater::openPageButton, FeedUpdater::laterButton}),
                             page};
}

FeedUpdater::FeedUpdater(QUrl feed, int deadlineMs) : feed_(std::move(feed)), deadlineMs_(deadlineMs) {
    deadline_.setSingleShot(true);
    // finished is handled through the queue, so the timeout can fire after the reply has ended but
    // before replyFinished has cleared reply_; hence the isFinished test.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // A reply that has just ended gets its own answer.
        if (reply_ && !reply_->isFinished())
            stop(QStringLiteral("The update server did not answer within %1 seconds.")
                     .arg(deadlineMs_ / 1000.0, 0, 'g', 3));
    });
}

FeedUpdater::~FeedUpdater() {
    // The reply is owned by its access manager, a child of this object, so it is only ended here,
    // not deleted.
    if (reply_) {
        // Has to come before abort(), which emits signals of its own.
        reply_->disconnect(this); // no answer to show once the updater is gone
        reply_->abort();
    }
}

void FeedUpdater::checkForUpdates() {
    if (isChecking()) {
        present(alreadyCheckingUpdateCheck()); // one check at a time; its answer is on the way
        return;
    }
    if (feed_.isEmpty()) {
        present(noFeedUpdateCheck());
        return;
    }
    // One access manager per check: nothing of the network stays behind between checks (or at exit).
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(feed_);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network->get(request);
    reply_ = reply;
    body_.clear();
    stopReason_.reset();
    // Nothing restarts this timer when data arrives, so a slow trickle cannot stretch the check.
    deadline_.start(deadlineMs_);
    // A declared length over the limit ends the check early. Without that header the value is 0,
    // and the count in readAvailable decides.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > feedSizeLimit)
            stop(tooLargeReason());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readAvailable(reply); });
    // Queued: the answer is shown (in a modal alert) outside the network code that reports the end.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, reply, network] {
            // Deletion is only scheduled, so the reply, which belongs to the manager, can still be
            // read by replyFinished.
            network->deleteLater();
            replyFinished(reply);
        },
        Qt::QueuedConnection);
}

void FeedUpdater::readAvailable(QNetworkReply* reply) {
    if (reply != reply_ || stopReason_)
        return;
    // Asks for one byte more than the limit leaves: reaching 65537 bytes proves the feed too large
    // without reading the rest. body_ is never over the limit on entry, because stop would have
    // set stopReason_.
    body_ += reply->read(feedSizeLimit + 1 - body_.size());
    if (body_.size() > feedSizeLimit)
        stop(tooLargeReason());
}

void FeedUpdater::stop(const QString& reason) {
    if (!reply_ || stopReason_)
        return;
    // Set before abort(), whose signals may arrive at once, so that readAvailable already ignores
    // them. The first reason stays, and replyFinished shows it later.
    stopReason_ = reason;
    reply_->abort();
}

void FeedUpdater::replyFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_)
        return;
    deadline_.stop();
    // Picks up bytes not yet read when the reply ended. This can itself set stopReason_, so the
    // reason is taken out only afterwards.
    if (!stopReason_)
        readAvailable(reply);
    // The check's state is emptied before present shows its modal alert, so a check started from
    // then on begins afresh and is not taken for a second one.
    reply_.clear();
    const QByteArray body = std::exchange(body_, {});
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The order decides the message: an abort also leaves a network error, and Qt reports a status
    // such as 404 as an error too, so the more exact cause is tested first. Status 0 means that no
    // HTTP status came, which leaves the case to the error text.
    if (const std::optional<QString> reason = std::exchange(stopReason_, std::nullopt)) {
        present(failedUpdateCheck(*reason));
    } else if (status != 0 && (status < 200 || status > 299)) {
        present(failedUpdateCheck(QStringLiteral("The update server answered with HTTP status %1.").arg(status)));
    } else if (reply->error() != QNetworkReply::NoError) {
        present(
            failedUpdateCheck(QStringLiteral("The update server could not be reached: %1.").arg(reply->errorString())));
    } else {
        present(evaluateUpdateFeed(BundleInfo::main().textValue(BundleInfo::shortVersionStringKey), body));
    }
}

void FeedUpdater::present(const UpdateCheckResult& result) {
    const int response = AlertPresenter::shared().runModal(result.alert);
    if (result.kind == UpdateCheckResult::Kind::NewerAvailable && response == Alert::firstButtonReturn)
        WebBrowser::openURL(result.page);
    emit checkFinished(result.kind);
}
