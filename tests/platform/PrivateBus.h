#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

// A D-Bus daemon of the test's own, stopped with it; address stays empty when none could be started.
class PrivateBus {
public:
    PrivateBus() {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--print-pid=1")});
        if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) // a loaded machine starts it slowly
            return;
        const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2)
            return;
        address = lines.at(0).trimmed();
        pid_ = lines.at(1).trimmed().toInt();
    }
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // A connection of that name to this bus, closed with it.
    QDBusConnection connect(const QString& name = QStringLiteral("kestova-test")) {
        if (!names_.contains(name))
            names_.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    int pid_ = 0;
    QStringList names_;
};
