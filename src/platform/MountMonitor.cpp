/*
 * Turns libmount's kernel monitor into a Qt signal; if a setup step fails, notifier_ stays null
 * and isActive reports false.
 */
#include "platform/MountMonitor.h"

#include <QSocketNotifier>
#include <libmount/libmount.h>

MountMonitor::MountMonitor(QObject* parent) : QObject(parent) {
    monitor_ = mnt_new_monitor();
    if (!monitor_)
        return;
    if (mnt_monitor_enable_kernel(monitor_, 1) != 0)
        return;
    const int fd = mnt_monitor_get_fd(monitor_);
    if (fd < 0)
        return;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Drained before the signal, so a change arriving during the owner's re-read causes
        // another wake.
        drain();
        emit changed();
    });
}

MountMonitor::~MountMonitor() {
    // Goes first, as it watches the monitor's descriptor.
    delete notifier_;
    if (monitor_)
        mnt_unref_monitor(monitor_);
}

// Consumes every pending change so the descriptor goes quiet until the next one.
void MountMonitor::drain() {
    while (mnt_monitor_next_change(monitor_, nullptr, nullptr) == 0) {
    }
}
