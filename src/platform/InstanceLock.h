#pragma once

#include <QString>

// The mark that a Kestova runs in this user session: an exclusive flock on a file in the user's runtime folder. It
// needs no session bus, and the kernel lets go of it when the process ends, however it ends, so a crashed Kestova
// never blocks the next start.
class InstanceLock {
public:
    enum class State {
        Held,        // this process holds it
        HeldByOther, // another Kestova runs
        Unavailable, // no runtime folder or the file cannot be opened: nothing is known of other instances
    };

    // $XDG_RUNTIME_DIR/kestova.lock (Qt's fallback runtime folder when the variable is unset); empty when there is
    // no usable runtime folder.
    static QString defaultPath();

    // Tries to take the lock at once; never waits.
    explicit InstanceLock(const QString& path = defaultPath());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};
