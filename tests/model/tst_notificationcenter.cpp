/*
 * Exercises the in-process notification centre, where observers subscribe by event name and
 * posting runs their handlers before it returns. The tests share one pattern: an Observer writes
 * "observer:event" into a log owned by the test, the test posts to the default centre, and the
 * log's content and order are compared. Because that centre outlives a single test, isolation
 * rests on the Subscriptions objects, whose destruction ends the handlers registered through them.
 */
#include "model/NotificationCenter.h"

#include <QtTest>
#include <memory>

namespace {

// The handler registered by listen captures this, so an Observer must stay at its address while it
// is subscribed. The log is a reference and must outlive the Observer.
struct Observer {
    explicit Observer(QStringList& log, QString name) : name(std::move(name)), log(log) {}
    void listen(const QString& event, std::function<void(const Notification&)> extra = {}) {
        NotificationCenter::defaultCenter().addObserver(subscriptions, event, [this, extra](const Notification& n) {
            log.append(name + ":" + n.name);
            if (extra)
                extra(n);
        });
    }
    QString name;
    QStringList& log;
    // Declared last so that it is destroyed first: the handlers are gone before the name and log
    // they use.
    Subscriptions subscriptions;
};

} // namespace

class TstNotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void deliversSynchronouslyAndNested() {
        QStringList log;
        Observer outer(log, "outer"), inner(log, "inner");
        outer.listen("first", [&](const Notification&) {
            // Posting from inside a handler must run inner's handler to its end before the next
            // line logs, which is why "inner:second" precedes "outer handler done".
            NotificationCenter::defaultCenter().post("second");
            log.append("outer handler done");
        });
        inner.listen("second");
        NotificationCenter::defaultCenter().post("first");
        log.append("post returned");
        QCOMPARE(log, QStringList({"outer:first", "inner:second", "outer handler done", "post returned"}));
    }

    void deliversOnlyToItsName() {
        QStringList log;
        Observer o(log, "o");
        o.listen("a");
        NotificationCenter::defaultCenter().post("b");
        // Names are matched with case, so "A" must not reach the observer of "a".
        NotificationCenter::defaultCenter().post("A");
        QVERIFY(log.isEmpty());
    }

    void carriesExtraDataOrNone() {
        QStringList log;
        Observer o(log, "o");
        QList<Notification> got;
        o.listen("e", [&](const Notification& n) { got.append(n); });
        NotificationCenter::defaultCenter().post("e");
        NotificationCenter::defaultCenter().post("e", QVariantMap{{"Window", "Settings"}, {"Other", 3}});
        QCOMPARE(got.size(), 2);
        // A post without data carries no map at all, which differs from carrying an empty one.
        QVERIFY(!got[0].userInfo);
        QCOMPARE(got[0].textValue("Window"), std::nullopt);
        QCOMPARE(got[1].textValue("Window"), std::optional<QString>("Settings"));
        QCOMPARE(got[1].textValue("Other"), std::nullopt); // not text
        QCOMPARE(got[1].textValue("Missing"), std::nullopt);
    }

    void destroyedSubscriberIsNeverCalled() {
        QStringList log;
        auto gone = std::make_unique<Observer>(log, "gone");
        gone->listen("e");
        gone.reset();
        NotificationCenter::defaultCenter().post("e");
        QVERIFY(log.isEmpty());
    }

    void subscriberDestroyedDuringDeliveryIsSkipped() {
        QStringList log;
        auto victim = std::make_unique<Observer>(log, "victim");
        Observer killer(log, "killer");
        // Whichever runs first, the victim must not run after it is destroyed.
        killer.listen("e", [&](const Notification&) { victim.reset(); });
        victim->listen("e", [&](const Notification&) { QVERIFY(victim); });
        NotificationCenter::defaultCenter().post("e");
        QVERIFY(!victim);
        // The delivery order is left open: the log may hold "victim:e" before "killer:e", or
        // "killer:e" alone, so just the killer's line is required here.
        QVERIFY(log.contains("killer:e"));
        log.clear();
        // A second post shows that the victim's subscription is gone for good. The killer's reset
        // then acts on an already empty pointer, which does nothing.
        NotificationCenter::defaultCenter().post("e");
        QCOMPARE(log, QStringList({"killer:e"}));
    }

    // What a handler holds goes with its subscriber: a centre that kept the handlers of a gone subscriber would keep
    // alive everything they captured.
    void goneSubscriberLeavesNothingAlive() {
        auto state = std::make_shared<QStringList>();
        const std::weak_ptr<QStringList> watched = state;
        auto subscriber = std::make_unique<Subscriptions>();
        NotificationCenter::defaultCenter().addObserver(*subscriber, "e",
                                                        [state](const Notification& n) { state->append(n.name); });
        // Drops the test's own reference, leaving the copy captured by the handler as the sole
        // owner.
        state.reset();
        NotificationCenter::defaultCenter().post("e");
        QCOMPARE(watched.lock()->size(), 1); // held by its subscription
        subscriber.reset();
        QVERIFY(watched.expired());
    }

    // A post that nobody hears is gone: nothing keeps it for a later subscriber.
    void postWithoutSubscribersIsDropped() {
        NotificationCenter::defaultCenter().post("e");
        QStringList log;
        Observer late(log, "late");
        late.listen("e");
        QVERIFY(log.isEmpty());
        NotificationCenter::defaultCenter().post("e");
        QCOMPARE(log, QStringList{"late:e"});
    }
};

QTEST_APPLESS_MAIN(TstNotificationCenter)
#include "tst_notificationcenter.moc"
