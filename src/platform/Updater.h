#pragma once

#include <QObject>
#include <memory>

// The shared updater behind "Check for updates...". It only tells the user what it found; it never downloads or
// runs anything.
class Updater : public QObject {
    Q_OBJECT
public:
    // The installed one, or a FeedUpdater over the build's feed address when none was installed.
    static Updater& shared();
    static void setShared(std::shared_ptr<Updater> updater);

public slots:
    virtual void checkForUpdates() = 0;
};
