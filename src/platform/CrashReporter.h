#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Crash reports kept on this machine. install() prepares everything a fatal-signal handler needs (folder, file
// names, buffers, its own stack), so the handler itself allocates nothing: it packs a protobuf-c report into a static
// buffer, writes it and lets the signal take its default course. The next start picks the reports up.
class CrashReporter {
public:
    static inline const QString reportSuffix = QStringLiteral(".kcr");
    static inline const QString reportedFolderName = QStringLiteral("reported");

    // A mapped object (the program or a shared library) that addresses of the report fall in.
    struct Module {
        QString path;
        quint64 start = 0; // [start, end)
        quint64 end = 0;
        quint64 loadAddress = 0; // an address minus this is the address in the file
        QByteArray buildId;      // GNU build id, empty when the object has none
    };
    struct Report {
        int signal = 0;
        int signalCode = 0;
        quint64 faultAddress = 0;
        QList<quint64> frames;
        quint64 instructionAddress = 0; // where the signal interrupted the program; 0 in older reports
        QList<Module> modules;          // the program first; empty in older reports
        QString version;
        QString buildNumber;
        QDateTime time;
        int processId = 0;
    };

    // Handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, writing into folder (made when missing).
    static bool install(const QString& folder, const QString& version, const QString& buildNumber);
    static void uninstall();

    static std::optional<Report> readReport(const QString& file);
    static QString describe(const Report& report);
    // Each report a crash left in folder is read, described in one line on standard error and moved into the
    // "reported" folder beside it. Returns the descriptions.
    static QStringList pickUpReports(const QString& folder);
};
