/*
 * Pins down how TextRules compares strings: by canonical equivalence for equality and by code
 * point for order, without folding case or trimming spaces. Data tables feed the two main tests,
 * which run each pair in both directions and require equal, less and compare to agree. The
 * overloads for optional strings are checked apart, since an absent value is distinct from an
 * empty one.
 */
#include "model/TextRules.h"

#include <QtTest>

class TstTextRules : public QObject {
    Q_OBJECT
private slots:
    void equality_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Four characters against five: the accent is one code point on the left and a combining
        // mark after a plain e on the right.
        QTest::newRow("precomposed vs decomposed")
            << QStringLiteral("caf\u00e9") << QStringLiteral("cafe\u0301") << true;
        QTest::newRow("case matters") << QStringLiteral("A") << QStringLiteral("a") << false;
        QTest::newRow("spaces are not trimmed") << QStringLiteral("A ") << QStringLiteral("A") << false;
        // The fi ligature is only compatibility-equivalent to the two letters, so canonical
        // normalization keeps them apart.
        QTest::newRow("compatibility forms differ") << QStringLiteral("\ufb01") << QStringLiteral("fi") << false;
        // A null QString and an empty one count as the same text.
        QTest::newRow("empty") << QString() << QStringLiteral("") << true;
    }
    void equality() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(TextRules::equal(a, b), equal);
        QCOMPARE(TextRules::equal(b, a), equal);
        QCOMPARE(TextRules::compare(a, b) == 0, equal);
    }

    void optionalEquality() {
        QVERIFY(TextRules::equal(std::optional<QString>(), std::optional<QString>()));
        // An optional that holds a null string is still present, so it does not equal an absent
        // one.
        QVERIFY(!TextRules::equal(std::optional<QString>(), std::optional<QString>(QString())));
        QVERIFY(TextRules::equal(std::optional<QString>(QStringLiteral("e\u0301")),
                                 std::optional<QString>(QStringLiteral("\u00e9"))));
    }

    void ordering_data() {
        QTest::addColumn<QString>("smaller");
        QTest::addColumn<QString>("larger");
        QTest::newRow("capital before small") << QStringLiteral("A") << QStringLiteral("a");
        QTest::newRow("small a before small b") << QStringLiteral("a") << QStringLiteral("b");
        QTest::newRow("digits before capitals") << QStringLiteral("9") << QStringLiteral("A");
        QTest::newRow("prefix first") << QStringLiteral("GOPRO") << QStringLiteral("GOPRO_A");
        // With the next row this fixes where the word falls among single letters: N is its prefix
        // and comes first, while O loses to it on the first character.
        QTest::newRow("NONE between N and O") << QStringLiteral("N") << QStringLiteral("NONE");
        QTest::newRow("NONE before O") << QStringLiteral("NONE") << QStringLiteral("O");
        // UTF-16 order would put the surrogate pair of U+1F600 (0xD83D...) before U+E000.
        QTest::newRow("code points above U+FFFF") << QStringLiteral("\ue000") << QString::fromUcs4(U"\U0001F600");
        // Decomposed e + accent orders as the composed U+00E9, after every ASCII letter.
        QTest::newRow("decomposed sorts as composed") << QStringLiteral("z") << QStringLiteral("e\u0301");
    }
    void ordering() {
        QFETCH(QString, smaller);
        QFETCH(QString, larger);
        QVERIFY(TextRules::less(smaller, larger));
        // Checking the reverse as well rules out a less that answers true for both directions,
        // which would break sorting.
        QVERIFY(!TextRules::less(larger, smaller));
        QVERIFY(TextRules::compare(smaller, larger) < 0);
        QVERIFY(TextRules::compare(larger, smaller) > 0);
    }

    void absentSortsFirst() {
        QVERIFY(TextRules::less(std::optional<QString>(), std::optional<QString>(QString())));
        QVERIFY(!TextRules::less(std::optional<QString>(QString()), std::optional<QString>()));
        // Two absent values are equivalent, so neither is less; a strict ordering needs this.
        QVERIFY(!TextRules::less(std::optional<QString>(), std::optional<QString>()));
    }
};

QTEST_APPLESS_MAIN(TstTextRules)
#include "tst_textrules.moc"
