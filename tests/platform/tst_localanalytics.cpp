/*
 * Checks that LocalAnalytics writes each event as a line of a file in its data folder, and does so
 * only if started with the analytics service. Each test has a temporary folder of its own, starts
 * a client on it and reads the file back with eventLines(). No event loop runs and the client is
 * still alive at that point, so an event must be in the file when trackEvent() returns.
 */
#include "platform/Analytics.h"
#include "platform/CrashReporter.h"
#include "platform/LocalAnalytics.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class LocalAnalyticsTest : public QObject {
    Q_OBJECT

    static QStringList eventLines(const QString& folder) {
        QFile f(QDir(folder).filePath(LocalAnalytics::eventsFileName));
        // A missing file counts as no events, so a test for "nothing recorded" passes whether the
        // file is absent or empty.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Each line ends in a newline, so "a\nb\n" splits into a, b and an empty piece, which is
        // dropped. An empty file gives one empty piece and so no lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // A line is the time, a tab and the name. Everything after the first tab is taken, so a
    // further tab would stay visible in the comparison.
    static QString nameOf(const QString& line) { return line.section(QLatin1Char('\t'), 1); }

    const QString secret = QStringLiteral("5f0c2a4e-9b1d-4c3e-8a7f-6d2b1e0c9a84");

private slots:
    // Runs after each test, so crash reporting begun by one client is not still installed when the
    // next test makes its own.
    void cleanup() { CrashReporter::uninstall(); }

    void events_oneLinePerEventWithTime() {
        QTemporaryDir dir;
        LocalAnalytics client(dir.path());
        client.trackEvent(QStringLiteral("Settings window opened")); // before the start: kept for it
        client.start(secret, {Analytics::analyticsService, Analytics::crashesService});
        client.trackEvent(QStringLiteral("Volume automatically renamed"));
        // A newline kept as it is would make two lines of one event and upset the count below; it
        // must come out as a space.
        client.trackEvent(QStringLiteral("two\nlines"));
        const QStringList lines = eventLines(dir.path());
        QCOMPARE(lines.size(), 3);
        QCOMPARE(nameOf(lines[0]), QStringLiteral("Settings window opened"));
        QCOMPARE(nameOf(lines[1]), QStringLiteral("Volume automatically renamed"));
        QCOMPARE(nameOf(lines[2]), QStringLiteral("two lines"));
        const QDateTime time = QDateTime::fromString(lines[1].section(QLatin1Char('\t'), 0, 0), Qt::ISODateWithMs);
        QVERIFY(time.isValid());
        // secsTo() compares points in time, so the minute is just slack for a slow run.
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // Appended across runs.
        LocalAnalytics again(dir.path());
        // The second client on the same folder must add to the three lines there, giving four, and
        // not start the file afresh.
        again.start(secret, {Analytics::analyticsService});
        again.trackEvent(QStringLiteral("About window opened"));
        QCOMPARE(eventLines(dir.path()).size(), 4);
    }

    void events_notRecordedWithoutAnalyticsService() {
        QTemporaryDir dir;
        LocalAnalytics client(dir.path());
        client.trackEvent(QStringLiteral("early"));
        client.start(secret, {Analytics::crashesService});
        // Covers both sides of the start: the event held back from before it must be dropped too,
        // not written late.
        client.trackEvent(QStringLiteral("late"));
        QVERIFY(eventLines(dir.path()).isEmpty());
    }

    void secret_neverWritten() {
        QTemporaryDir dir;
        LocalAnalytics client(dir.path());
        client.start(secret, {Analytics::analyticsService, Analytics::crashesService});
        client.trackEvent(QStringLiteral("Donate button clicked"));
        // Looks at every file in the folder and below, whichever service made it, and compares raw
        // bytes, so the secret would be found inside a longer line as well.
        for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }

    void dataFolder_defaultsToApplicationData() {
        QTemporaryDir home;
        // Has to be set before the client is made without a folder, so that the default lands in
        // the temporary folder and not in the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
        LocalAnalytics client;
        client.start(secret, {Analytics::analyticsService});
        client.trackEvent(QStringLiteral("About window opened"));
        // The path is the data home, then the organisation, then the application; the last two
        // have the same name here, so it appears twice.
        QCOMPARE(client.dataFolder(), home.filePath(QStringLiteral("Kestova/Kestova")));
        QCOMPARE(eventLines(client.dataFolder()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(LocalAnalyticsTest)
#include "tst_localanalytics.moc"
