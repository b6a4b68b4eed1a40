#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <optional>

// Renames a mounted volume through udisks2. udisks refuses to relabel a mounted FAT or exFAT file system, so the
// cycle is Unmount, SetLabel, Mount; a card is never left unmounted when a step after the unmount fails.
class UdisksVolumeRenamer {
public:
    struct Timeouts {
        int lookupMs = 5000;
        int unmountMs = 30000;  // a slow card may flush for a while
        int setLabelMs = 60000; // room for an authentication prompt
        int mountMs = 30000;
    };

    explicit UdisksVolumeRenamer(QDBusConnection bus);
    UdisksVolumeRenamer(QDBusConnection bus, Timeouts timeouts);

    struct Outcome {
        bool ok = false;
        QString error;                    // on failure: what went wrong, for the user
        bool unmounted = false;           // whether the cycle unmounted the volume at some point
        std::optional<QString> mountPath; // where the volume is mounted at the end; nullopt: not mounted
    };
    Outcome rename(const QString& mountPath, const QString& name);

    // Why the label cannot be given to a file system of this type (udisks' IdType); nullopt when it can.
    static std::optional<QString> labelProblem(const QString& name, const QString& idType);

private:
    struct Device;
    std::optional<Device> findDevice(const QString& mountPath, QString* error, bool* answered = nullptr);
    std::optional<Device> lookUp(const std::function<bool(const Device&)>& wanted, QString* error, bool* answered,
                                 const QString& notFound);
    void mountAgain(const QString& objectPath, Outcome& outcome);
    std::optional<QString> call(const QString& objectPath, const QString& method, const QVariantList& args,
                                int timeoutMs, QString* result = nullptr);
    std::optional<QString> remount(const QString& objectPath, QString* mountPath);

    QDBusConnection bus_;
    Timeouts timeouts_;
};
