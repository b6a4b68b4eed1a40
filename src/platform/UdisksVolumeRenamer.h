#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Renames a mounted volume through udisks2. udisks refuses to relabel a mounted FAT or exFAT file system, so the
// cycle is Unmount, SetLabel, Mount; a card that Kestova unmounted is always mounted again.
//
// Each call is waited for a few seconds only, so a hung udisks2 never holds the event loop for long. A call that
// outlives its bound goes on in the background: the rename reports its failure at once and says that it is
// settling; once udisks2 answers, the card is mounted again if Kestova's own unmount took effect, and the caller
// hears where it ended. Until udisks2 answers again, renames fail at once.
class UdisksVolumeRenamer {
public:
    struct Timeouts {
        int lookupMs = 2000;
        int unmountMs = 5000;
        int setLabelMs = 5000;
        int mountMs = 5000;
        int lateMs = 5 * 60 * 1000; // how long a call that outlived its bound is still waited for
    };

    explicit UdisksVolumeRenamer(QDBusConnection bus);
    UdisksVolumeRenamer(QDBusConnection bus, Timeouts timeouts);
    ~UdisksVolumeRenamer();

    struct Outcome {
        bool ok = false;
        QString error;                    // on failure: what went wrong, for the user
        bool unmounted = false;           // whether Kestova's own Unmount took effect
        std::optional<QString> mountPath; // where the volume is mounted at the end; nullopt: not mounted
        bool settling = false;            // udisks2 owes an answer: `settled` follows with the final place
    };
    // Called once from the event loop for a rename whose outcome was settling, with `unmounted` and `mountPath`
    // final.
    using Settled = std::function<void(const Outcome&)>;
    Outcome rename(const QString& mountPath, const QString& name, Settled settled = {});

    // False from a call that outlived its bound until udisks2 answers anything again.
    bool isAnswering() const { return !unanswered_.isValid(); }

private:
    struct Device;
    struct Reply {
        std::optional<QDBusMessage> message; // nullopt: no answer within the bound
        QDBusPendingCall call;               // still under way when there was no answer
        bool ok() const { return message && message->type() == QDBusMessage::ReplyMessage; }
    };

    using Late = std::function<void(const QDBusMessage&)>;
    Reply callBounded(const QDBusMessage& message, int boundMs, Late late = {});
    Reply callFilesystem(const QString& objectPath, const QString& method, const QVariantList& args, int boundMs,
                         Late late = {});
    std::optional<Device> lookUp(const std::function<bool(const Device&)>& wanted, QString* error,
                                 const QString& notFound);
    void mountAgain(const QString& objectPath, Outcome& outcome, const Settled& settled);

    // The background half: waiting for calls that outlived their bound.
    void whenAnswered(const QDBusPendingCall& call, Late then);
    void mountLater(const QString& objectPath, Settled settled);
    void restoreLater(const QString& objectPath, const QString& label, Settled settled);
    void probe();
    void markUnanswered(int boundMs);
    QString notAnswered(int boundMs) const;

    QDBusConnection bus_;
    Timeouts timeouts_;
    QObject context_;          // parent of the watchers: none outlives the renamer
    QElapsedTimer unanswered_; // running while udisks2 owes an answer
    int overdueSinceMs_ = 0;   // the bound of the call it first left unanswered
    int waiting_ = 0;          // calls still waited for in the background
};
