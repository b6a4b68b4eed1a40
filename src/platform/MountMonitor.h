#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;
struct libmnt_monitor;

// Wakes the Qt event loop when the kernel's mount table of our namespace changes. Wakes coalesce: a wake says only
// "something changed", so the owner re-reads the whole table.
class MountMonitor : public QObject {
    Q_OBJECT
public:
    explicit MountMonitor(QObject* parent = nullptr);
    ~MountMonitor() override;

    bool isActive() const { return notifier_ != nullptr; }

signals:
    void changed();

private:
    void drain();

    libmnt_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};
