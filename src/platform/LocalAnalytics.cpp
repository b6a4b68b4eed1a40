/*
 * Appends usage events to a log file and sets up crash reporting, each only if its service is
 * requested. Events tracked before the start wait in memory; start settles the folder, then writes
 * them out or drops them.
 */
#include "platform/LocalAnalytics.h"

#include "platform/CrashReporter.h"

#include <BuildSettings.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
constexpr qsizetype kMaxEarlyEvents = 1000;
}

LocalAnalytics::LocalAnalytics(QString dataFolder) : folder_(std::move(dataFolder)) {}

void LocalAnalytics::start(const QString& appSecret, const QStringList& services) {
    // Nothing leaves the machine, so the secret has no one to be shown to: it is neither kept nor written.
    Q_UNUSED(appSecret);
    if (started_)
        return;
    started_ = true;
    // Settled before the first append, which builds its path from folder_.
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder_);

    if (services.contains(crashesService)) {
        const QString reports = QDir(folder_).filePath(crashReportsFolderName);
        CrashReporter::pickUpReports(reports);
        CrashReporter::install(reports, QStringLiteral(KESTOVA_VERSION), QStringLiteral(KESTOVA_BUILD_NUMBER));
    }
    if (services.contains(analyticsService)) {
        recording_ = true;
        for (const QString& name : std::as_const(early_))
            append(name);
    }
    // Without the analytics service the queue goes unwritten, and later events are ignored because
    // started_ is already set.
    early_.clear();
}

void LocalAnalytics::trackEvent(const QString& name) {
    if (recording_)
        append(name);
    else if (!started_ && early_.size() < kMaxEarlyEvents)
        early_.append(name);
}

void LocalAnalytics::append(const QString& name) {
    QFile file(QDir(folder_).filePath(eventsFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QString flat = name;
    // A line break in a name would split one event over two lines, so "a\nb" is logged as "a b".
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString line =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char('\t') + flat + QLatin1Char('\n');
    file.write(line.toUtf8());
}
