#pragma once

#include "platform/SharedInstance.h"

#include <QString>
#include <QStringList>

// The usage-analytics and crash-report client. Nothing in the program depends on a result of either call.
class Analytics {
public:
    virtual ~Analytics() = default;

    static inline const QString analyticsService = QStringLiteral("Analytics");
    static inline const QString crashesService = QStringLiteral("Crashes");

    static Analytics& shared() { return SharedInstance<Analytics>::get(); }
    static void setShared(std::shared_ptr<Analytics> a) { SharedInstance<Analytics>::set(std::move(a)); }

    virtual void start(const QString& appSecret, const QStringList& services) = 0;
    virtual void trackEvent(const QString& name) = 0;
};
