#include "volumes/CardFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CardFile::Outcome)
Q_DECLARE_METATYPE(CardFile::Resolution)

namespace {

QByteArray cardJson(const QString& serial) {
    return QStringLiteral(R"({"camera type":"HERO9 Black","camera serial number":"%1"})").arg(serial).toUtf8();
}

} // namespace

// Where the card file is looked up: beneath the volume only, whichever way the path is resolved.
class CardFileTest : public QObject {
    Q_OBJECT

    // Builds one entry under the card folder. "path=SERIAL" is a card file naming SERIAL, "path=|fifo" a FIFO and
    // "path->target" a symbolic link; $CARD and $OUT in a target stand for the card folder and a folder beside it.
    static void build(const QString& card, const QString& outside, const QString& entry) {
        const qsizetype arrow = entry.indexOf(QStringLiteral("->"));
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString where = card + QLatin1Char('/') + entry.left(arrow >= 0 ? arrow : equals);
        QVERIFY(QDir().mkpath(QFileInfo(where).path()));
        if (arrow >= 0) {
            QString target = entry.mid(arrow + 2);
            target.replace(QStringLiteral("$CARD"), card).replace(QStringLiteral("$OUT"), outside);
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(where).constData()), 0);
        } else if (entry.mid(equals + 1) == QLatin1String("|fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(where).constData(), 0600), 0);
        } else {
            QFile f(where);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cardJson(entry.mid(equals + 1)));
        }
    }

private slots:
    void read_staysOnTheCard_data() {
        QTest::addColumn<CardFile::Resolution>("resolution");
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<CardFile::Outcome>("outcome");
        QTest::addColumn<QString>("value"); // the serial, or a part of the reason

        struct Row {
            const char* name;
            QStringList layout;
            CardFile::Outcome outcome;
            QString value;
        };
        const QString out = QStringLiteral("out of the card");
        using O = CardFile::Outcome;
        const QList<Row> rows{
            {"plain file", {"MISC/Version.txt=IN"}, O::Serial, "IN"},
            {"no MISC folder", {"DCIM/100GOPRO/GX010001.MP4=IN"}, O::Absent, {}},
            {"MISC is a file", {"MISC=IN"}, O::Absent, {}},
            // A card copied to a disk may share files through links; what they reach is still the card's own.
            {"file linked beside it", {"MISC/real.txt=IN", "MISC/Version.txt->real.txt"}, O::Serial, "IN"},
            {"MISC linked to a folder of the card",
             {"DCIM/100GOPRO/Version.txt=IN", "MISC->DCIM/100GOPRO"},
             O::Serial,
             "IN"},
            {"chain of links on the card",
             {"MISC/Version.txt->../l1", "l1->DCIM/l2", "DCIM/l2->../MISC/real.txt", "MISC/real.txt=IN"},
             O::Serial,
             "IN"},
            {"link to nothing on the card", {"MISC/Version.txt->gone.txt"}, O::Absent, {}},
            {"file linked outside", {"MISC/Version.txt->../../outside/Version.txt"}, O::Unreadable, out},
            {"file linked outside by absolute path", {"MISC/Version.txt->$OUT/Version.txt"}, O::Unreadable, out},
            {"MISC linked outside", {"MISC->../outside/MISC"}, O::Unreadable, out},
            {"MISC linked outside by absolute path", {"MISC->$OUT/MISC"}, O::Unreadable, out},
            {"link to a missing file outside", {"MISC/Version.txt->../../nowhere/Version.txt"}, O::Unreadable, out},
            // Leaving the volume's root even for a moment is leaving it: the folder above could be anything.
            {"link out and back in",
             {"MISC/real.txt=IN", "MISC/Version.txt->../../card/MISC/real.txt"},
             O::Unreadable,
             out},
            // Where an absolute link lands depends on where the card is mounted, so it never counts as the card's.
            {"absolute link into the card itself",
             {"MISC/real.txt=IN", "MISC/Version.txt->$CARD/MISC/real.txt"},
             O::Unreadable,
             out},
            {"link to a device outside", {"MISC/Version.txt->/dev/zero"}, O::Unreadable, out},
            {"links in a loop", {"MISC/Version.txt->a", "MISC/a->Version.txt"}, O::Unreadable, "too many symbolic"},
            {"FIFO behind a link", {"MISC/p=|fifo", "MISC/Version.txt->p"}, O::Unreadable, "FIFO"},
        };
        const QList<std::pair<const char*, CardFile::Resolution>> resolutions{{"openat2", CardFile::Resolution::Kernel},
                                                                              {"walk", CardFile::Resolution::Walk}};
        for (const auto& [how, resolution] : resolutions)
            for (const Row& row : rows)
                QTest::addRow("%s: %s", how, row.name) << resolution << row.layout << row.outcome << row.value;
    }
    void read_staysOnTheCard() {
        QFETCH(CardFile::Resolution, resolution);
        QFETCH(QStringList, layout);
        QFETCH(CardFile::Outcome, outcome);
        QFETCH(QString, value);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString card = root.filePath(QStringLiteral("card"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(card));
        // What a followed link out of the card would find.
        build(outside, outside, QStringLiteral("Version.txt=OUTSIDE"));
        build(outside, outside, QStringLiteral("MISC/Version.txt=OUTSIDE"));
        for (const QString& entry : layout)
            build(card, outside, entry);

        QElapsedTimer timer;
        timer.start();
        const CardFile::Contents contents = CardFile::read(card, resolution);
        QVERIFY2(timer.elapsed() < 2000, "reading the card file waited");
        QVERIFY2(contents.outcome == outcome,
                 qPrintable(QStringLiteral("outcome %1: %2").arg(int(contents.outcome)).arg(contents.value)));
        if (outcome == CardFile::Outcome::Serial)
            QCOMPARE(contents.value, value);
        else
            QVERIFY2(contents.value.contains(value), qPrintable(contents.value));
    }

    // The kernel refuses ".." when anything on the system was renamed during the lookup: that must not make a
    // card unreadable. Renames here stand for any other program's.
    void read_linkUpwardsWhileRenamesElsewhere() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString card = root.filePath(QStringLiteral("card"));
        build(card, card, QStringLiteral("DCIM/real.txt=IN"));
        build(card, card, QStringLiteral("MISC/Version.txt->../DCIM/real.txt"));
        const QByteArray a = QFile::encodeName(root.filePath(QStringLiteral("a")));
        const QByteArray b = QFile::encodeName(root.filePath(QStringLiteral("b")));
        QVERIFY(QFile(root.filePath(QStringLiteral("a"))).open(QIODevice::WriteOnly));

        std::atomic<bool> stop{false};
        std::thread renamer([&] {
            while (!stop) {
                ::rename(a.constData(), b.constData());
                ::rename(b.constData(), a.constData());
            }
        });
        QStringList failures;
        for (int i = 0; i < 5000 && failures.isEmpty(); ++i) {
            const CardFile::Contents contents = CardFile::read(card);
            if (contents.outcome != CardFile::Outcome::Serial)
                failures.append(contents.value);
        }
        stop = true;
        renamer.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(CardFileTest)
#include "tst_cardfile.moc"
