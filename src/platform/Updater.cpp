/*
 * Hands out the one shared updater, creating a FeedUpdater on the first request unless setShared
 * has already put another in its place.
 */
#include "platform/Updater.h"

#include "BuildSettings.h"
#include "platform/SharedInstance.h"
#include "platform/UpdaterFeed.h"

Updater& Updater::shared() {
    if (!SharedInstance<Updater>::isSet())
        SharedInstance<Updater>::set(std::make_shared<FeedUpdater>(QUrl(QStringLiteral(KESTOVA_UPDATE_FEED_URL))));
    return SharedInstance<Updater>::get();
}

void Updater::setShared(std::shared_ptr<Updater> updater) {
    SharedInstance<Updater>::set(std::move(updater));
}
