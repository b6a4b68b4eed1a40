#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/LocalAnalytics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

class CrashReporterTest : public QObject {
    Q_OBJECT

    // Runs the helper; returns the signal it died of (0 when it did not crash).
    static int crashHelper(const QString& folder, const QString& how,
                           const QString& program = QStringLiteral(KESTOVA_CRASH_HELPER)) {
        QProcess helper;
        helper.start(program, {folder, how});
        if (!helper.waitForFinished(20000))
            return -1;
        return helper.exitStatus() == QProcess::CrashExit ? helper.exitCode() : 0;
    }
    static QStringList reports(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.kcr")}, QDir::Files);
    }
    // The lines our symbolising script prints for the one report in folder.
    static QStringList symbolised(const QString& folder) {
        const QStringList written = reports(folder);
        if (written.size() != 1)
            return {};
        QProcess script;
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(KESTOVA_SYMBOLISE_SCRIPT), QDir(folder).filePath(written[0])});
        if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            qWarning() << script.readAllStandardError();
            return {};
        }
        return QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
        // What the report needs to be symbolised: the program first, with its build id, and an object for every
        // frame that lies in a file (the helper and the C library at least).
        QVERIFY(report->modules.size() >= 2);
        const CrashReporter::Module& program = report->modules[0];
        QCOMPARE(program.path, QFileInfo(QStringLiteral(KESTOVA_CRASH_HELPER)).canonicalFilePath());
        QVERIFY(!program.buildId.isEmpty());
        QVERIFY(program.loadAddress <= program.start && program.start < program.end);
        for (const CrashReporter::Module& module : report->modules)
            QVERIFY2(std::any_of(report->frames.cbegin(), report->frames.cend(),
                                 [&](quint64 f) { return f >= module.start && f < module.end; }) ||
                         &module == &program,
                     qPrintable(module.path));
        if (signal == SIGSEGV)
            QVERIFY(report->instructionAddress >= program.start && report->instructionAddress < program.end);
        QVERIFY(report->frames.contains(report->instructionAddress));
        QCOMPARE(report->version, QStringLiteral("9.8.7"));
        QCOMPARE(report->buildNumber, QStringLiteral("42"));
        QVERIFY(report->processId > 0);
        QVERIFY(qAbs(report->time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    // Our script turns a report into the names of the functions it went through, the faulting one first.
    void report_symbolises_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("lineStart");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("object");
        QTest::newRow("fault in the program") << "segv"
                                              << "crashed in: "
                                              << "writeThrough"
                                              << "(kestova_crash_helper+0x";
        // A shared library's frames need its own load address: abort() lies in the C library.
        QTest::newRow("abort in the C library") << "abort"
                                                << "#"
                                                << "abort"
                                                << "(libc.so.6+0x";
    }
    void report_symbolises() {
        QFETCH(QString, how);
        QFETCH(QString, lineStart);
        QFETCH(QString, function);
        QFETCH(QString, object);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crash-reports"));
        QVERIFY(crashHelper(folder, how) > 0);
        const QStringList lines = symbolised(folder);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.filter(QStringLiteral("crashed in: ")).size() == 1, qPrintable(lines.join('\n')));
        const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) {
            return l.startsWith(lineStart) && l.contains(function) && l.contains(object);
        });
        QVERIFY2(found, qPrintable(lines.join('\n')));
        // The program's own frames lead back to main.
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^#\\d+ +0x[0-9a-f]+ main(\\.cold)? at "))).size() == 1,
                 qPrintable(lines.join('\n')));
    }

    // A program rebuilt since the crash has other code at the same places: its frames stay unnamed.
    void report_ofRebuiltProgramIsNotNamed() {
        // Beside the test, not in /tmp, which may forbid running programs.
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/rebuilt-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("crash-reports"));
        const QString program = dir.filePath(QStringLiteral("kestova_crash_helper"));
        QVERIFY(QFile::copy(QStringLiteral(KESTOVA_CRASH_HELPER), program));
        QCOMPARE(crashHelper(folder, QStringLiteral("segv"), program), SIGSEGV);
        // Another build in its place: this test program, which has a build id of its own.
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        const QStringList lines = symbolised(folder);
        const QStringList crashedIn = lines.filter(QStringLiteral("crashed in: "));
        QCOMPARE(crashedIn.size(), 1);
        QVERIFY2(crashedIn[0].contains(QStringLiteral("build id differs")), qPrintable(crashedIn[0]));
        QVERIFY(lines.filter(QStringLiteral("writeThrough")).isEmpty());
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
