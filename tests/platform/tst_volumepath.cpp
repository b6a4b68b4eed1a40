#include "platform/MountTable.h"
#include "platform/VolumePath.h"

#include <QtTest>

// One path rule for every source of a volume's path: the same place must give the same text, or a card mounted by
// one and unmounted by another would stay listed.
class TestVolumePath : public QObject {
    Q_OBJECT

private slots:
    void samePlaceSameText_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QString>("path");
        // Volume addresses, as the workspace posts them and the watcher reads them.
        QTest::newRow("address") << "address" << QByteArray("file:///media/u/CARD") << "/media/u/CARD";
        QTest::newRow("address, trailing slash") << "address" << QByteArray("file:///media/u/CARD/") << "/media/u/CARD";
        QTest::newRow("address, two trailing slashes")
            << "address" << QByteArray("file:///media/u/CARD//") << "/media/u/CARD";
        QTest::newRow("address of the root") << "address" << QByteArray("file:///") << "/";
        QTest::newRow("address with a space")
            << "address" << QByteArray("file:///media/u/My%20Card") << "/media/u/My Card";
        QTest::newRow("not a file address") << "address" << QByteArray("https://example.org/CARD") << "";
        QTest::newRow("no address") << "address" << QByteArray() << "";
        // The kernel's mount table: escaped, and only the root ends in "/".
        QTest::newRow("mount table") << "mount table" << QByteArray("/media/u/CARD") << "/media/u/CARD";
        QTest::newRow("mount table, trailing slash")
            << "mount table" << QByteArray("/media/u/CARD/") << "/media/u/CARD";
        QTest::newRow("mount table, escaped space")
            << "mount table" << QByteArray("/media/u/My\\040Card") << "/media/u/My Card";
        QTest::newRow("mount table, root") << "mount table" << QByteArray("/") << "/";
        // udisks2's mount points: NUL-terminated bytes.
        QTest::newRow("udisks2") << "udisks2" << QByteArray("/media/u/CARD") + '\0' << "/media/u/CARD";
        QTest::newRow("udisks2, trailing slash") << "udisks2" << QByteArray("/media/u/CARD/") + '\0' << "/media/u/CARD";
        QTest::newRow("udisks2, no NUL") << "udisks2" << QByteArray("/media/u/CARD") << "/media/u/CARD";
        QTest::newRow("udisks2, UTF-8") << "udisks2" << QByteArray("/media/u/CAM\xc3\x89RA") + '\0'
                                        << QStringLiteral("/media/u/CAM\u00c9RA");
        QTest::newRow("udisks2, root") << "udisks2" << QByteArray("/") + '\0' << "/";
        // Nothing is resolved: a name of dots is a name like any other.
        QTest::newRow("dots stay") << "address" << QByteArray("file:///media/u/../CARD") << "/media/u/../CARD";
    }
    void samePlaceSameText() {
        QFETCH(QString, source);
        QFETCH(QByteArray, given);
        QFETCH(QString, path);
        if (source == u"address") {
            QCOMPARE(VolumePath::of(QUrl(QString::fromUtf8(given))), path);
        } else if (source == u"mount table") {
            const QList<MountEntry> table = MountTable::parse("41 28 7:0 / " + given + " rw - vfat /dev/loop0 rw\n");
            QCOMPARE(table.size(), 1);
            QCOMPARE(table[0].target, path);
        } else {
            QCOMPARE(VolumePath::fromBytes(given), path);
        }
        QCOMPARE(VolumePath::clean(path), path); // already in the one form
    }
};

QTEST_APPLESS_MAIN(TestVolumePath)
#include "tst_volumepath.moc"
