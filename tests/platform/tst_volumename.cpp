/*
 * Checks, row by row, whether VolumeName::problem accepts a name for a file system type, and the
 * exact text when it refuses. The table function adds the columns and rows, and Qt Test then runs
 * names() once per row. The rows also fix the order of the rules: a name that isn't a single path
 * component gets that message even where FAT's own limits apply.
 */
#include "platform/VolumeName.h"

#include <QtTest>

class TestVolumeName : public QObject {
    Q_OBJECT

private slots:
    // The names each file system takes, with the one message a refusal gives (printed after the rename failure).
    void names_data() {
        // Columns come before rows, and each row must stream its values in this order. QFETCH in
        // names() finds them by these exact names.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type"); // udisks2's IdType; empty: what the watcher checks before asking
        QTest::addColumn<QString>("problem");
        const QString fine;
        // Shared tail of the message; the rows put the quoted name in front of it.
        const QString notOneFolder = QStringLiteral("is not a valid volume name: it must be a single path component.");
        QTest::newRow("automatic name") << "GOPRO_A_12"
                                        << "vfat" << fine;
        // Exactly at the limit: "GOPRO_" is 6 characters and "ABCDE" 5, so 11 pass and the next
        // rows' 12 don't.
        QTest::newRow("eleven characters") << "GOPRO_ABCDE"
                                           << "vfat" << fine;
        QTest::newRow("twelve characters on FAT") << "GOPRO_ABCDEF"
                                                  << "vfat"
                                                  << "A FAT volume name can have at most 11 characters.";
        QTest::newRow("twelve characters on exFAT") << "GOPRO_ABCDEF"
                                                    << "exfat"
                                                    << "An exFAT volume name can have at most 11 characters.";
        QTest::newRow("dot on FAT") << "GOPRO.A"
                                    << "vfat"
                                    << "A FAT volume name cannot contain \".\".";
        QTest::newRow("dot on exFAT") << "GOPRO.A"
                                      << "exfat" << fine;
        QTest::newRow("plus on FAT") << "GOPRO_+"
                                     << "vfat"
                                     << "A FAT volume name cannot contain \"+\".";
        // Three quotes in a row are expected: the offending character between its two delimiters,
        // unescaped.
        QTest::newRow("quote on FAT") << "GOPRO_\""
                                      << "vfat"
                                      << "A FAT volume name cannot contain \"\"\".";
        QTest::newRow("control character on FAT") << "GOPRO_\t"
                                                  << "vfat"
                                                  << "A FAT volume name cannot contain \"\t\".";
        // This message quotes the whole name, where the other forbidden-character messages quote
        // just the character.
        QTest::newRow("non-ASCII on FAT") << QStringLiteral("GOPRO_\u00c9") << "vfat"
                                          << QStringLiteral("A FAT volume name can hold only ASCII characters, not "
                                                            "\"GOPRO_\u00c9\".");
        QTest::newRow("non-ASCII on exFAT") << QStringLiteral("GOPRO_\u00c9") << "exfat" << fine;
        QTest::newRow("long name elsewhere") << "GOPRO_ABCDEFGHIJ"
                                             << "ext4" << fine;
        // With no type only the common rule can apply, so 16 characters pass here.
        QTest::newRow("long name, no type") << "GOPRO_ABCDEFGHIJ"
                                            << "" << fine;
        // The rule every name keeps comes first, whatever the file system.
        QTest::newRow("slash") << "A/B"
                               << "ext4"
                               << "The name \"A/B\" " + notOneFolder;
        QTest::newRow("slash, no type") << "A/../../etc"
                                        << ""
                                        << "The name \"A/../../etc\" " + notOneFolder;
        // Pins the order: the slash must give the common message, not FAT's "cannot contain".
        QTest::newRow("slash on FAT") << "A/B"
                                      << "vfat"
                                      << "The name \"A/B\" " + notOneFolder;
        // Has no slash and fits exFAT's length, and exFAT takes dots, so only the path component
        // rule can refuse it.
        QTest::newRow("parent folder") << ".."
                                       << "exfat"
                                       << "The name \"..\" " + notOneFolder;
        QTest::newRow("this folder") << "."
                                     << ""
                                     << "The name \".\" " + notOneFolder;
        // Joined from pieces because a plain C string would end at the NUL and test just "A".
        QTest::newRow("NUL") << QStringLiteral("A") + QChar(0) + QStringLiteral("B") << ""
                             << QStringLiteral("The name \"A") + QChar(0) + QStringLiteral("B\" ") + notOneFolder;
        QTest::newRow("empty") << ""
                               << "exfat"
                               << "The name \"\" " + notOneFolder;
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, problem);
        // An accepted name yields nullopt, which becomes the empty string that the accepting rows
        // expect.
        QCOMPARE(VolumeName::problem(name, type).value_or(QString()), problem);
    }
};

QTEST_APPLESS_MAIN(TestVolumeName)
#include "tst_volumename.moc"
