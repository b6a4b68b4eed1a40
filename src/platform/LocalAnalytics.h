#pragma once

#include "platform/Analytics.h"

#include <QString>
#include <QStringList>

// Usage events and crash reports that stay on this machine: each event is one line (ISO time, a tab, the name)
// appended to "usage-events.log" in the application's data folder; crash reports go to "crash-reports" beside it.
class LocalAnalytics : public Analytics {
public:
    static inline const QString eventsFileName = QStringLiteral("usage-events.log");
    static inline const QString crashReportsFolderName = QStringLiteral("crash-reports");

    // An empty folder means the application's data folder, looked up at start.
    explicit LocalAnalytics(QString dataFolder = {});

    void start(const QString& appSecret, const QStringList& services) override;
    void trackEvent(const QString& name) override;

    QString dataFolder() const { return folder_; }

private:
    void append(const QString& name);

    QString folder_;
    bool started_ = false;
    bool recording_ = false;
    QStringList early_; // events tracked before the start
};
