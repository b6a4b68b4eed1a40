#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/LocalAnalytics.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class CrashReporterTest : public QObject {
    Q_OBJECT

    // Runs the helper; returns the signal it died of (0 when it did not crash).
    static int crashHelper(const QString& folder, const QString& how) {
        QProcess helper;
        helper.start(QStringLiteral(KESTOVA_CRASH_HELPER), {folder, how});
        if (!helper.waitForFinished(20000))
            return -1;
        return helper.exitStatus() == QProcess::CrashExit ? helper.exitCode() : 0;
    }
    static QStringList reports(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.kcr")}, QDir::Files);
    }

private slots:
    void crash_writesReport_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::newRow("segmentation fault") << "segv" << SIGSEGV;
        QTest::newRow("abort") << "abort" << SIGABRT;
        // The helper ends with status 99 instead of the crash if the handler allocates (not under ASan).
        QTest::newRow("no allocation in the handler") << "watch-malloc" << SIGSEGV;
    }
    void crash_writesReport() {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crash-reports"));
        // Re-raised with the default action: the process still dies of its signal.
        QCOMPARE(crashHelper(folder, how), signal);
        const QStringList written = reports(folder);
        QCOMPARE(written.size(), 1);
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.partial")}, QDir::Files).isEmpty());

        const std::optional<CrashReporter::Report> report =
            CrashReporter::readReport(QDir(folder).filePath(written[0]));
        QVERIFY(report);
        QCOMPARE(report->signal, signal);
        if (signal == SIGSEGV)
            QCOMPARE(report->faultAddress, quint64{0x10});
        QVERIFY(report->frames.size() >= 3);
        QCOMPARE(report->version, QStringLiteral("9.8.7"));
        QCOMPARE(report->buildNumber, QStringLiteral("42"));
        QVERIFY(report->processId > 0);
        QVERIFY(qAbs(report->time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void noCrash_noReport() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crash-reports"));
        QCOMPARE(crashHelper(folder, QStringLiteral("exit")), 0);
        QVERIFY(reports(folder).isEmpty());
    }

    // The next start of the client picks up what the crash left and files it away.
    void nextStart_picksUpReports() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(LocalAnalytics::crashReportsFolderName);
        QCOMPARE(crashHelper(folder, QStringLiteral("segv")), SIGSEGV);
        QCOMPARE(reports(folder).size(), 1);
        QFile garbage(QDir(folder).filePath(QStringLiteral("crash-garbage.kcr")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("\xff\xff\xff\xff not a report");
        garbage.close();

        const QStringList picked = CrashReporter::pickUpReports(folder);
        QCOMPARE(picked.size(), 2);
        QVERIFY(picked.filter(QStringLiteral("crashed with SIGSEGV at 0x10")).size() == 1);
        QVERIFY(picked.filter(QStringLiteral("unreadable")).size() == 1);
        QVERIFY(reports(folder).isEmpty());
        QCOMPARE(reports(QDir(folder).filePath(CrashReporter::reportedFolderName)).size(), 2);
        // Nothing left to pick up the time after.
        QVERIFY(CrashReporter::pickUpReports(folder).isEmpty());
    }

    void clientStart_picksUpAndInstalls() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(LocalAnalytics::crashReportsFolderName);
        QCOMPARE(crashHelper(folder, QStringLiteral("abort")), SIGABRT);
        LocalAnalytics client(dir.path());
        client.start(QStringLiteral("0123abcd-0000-4000-8000-00000000cafe"),
                     {Analytics::analyticsService, Analytics::crashesService});
        QVERIFY(reports(folder).isEmpty());
        QCOMPARE(reports(QDir(folder).filePath(CrashReporter::reportedFolderName)).size(), 1);
        CrashReporter::uninstall();
    }
};

QTEST_GUILESS_MAIN(CrashReporterTest)
#include "tst_crashreporter.moc"
