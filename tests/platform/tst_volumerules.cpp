#include "platform/MountTable.h"
#include "platform/VolumeName.h"
#include "platform/VolumePath.h"

#include <QtTest>

namespace {
QString notOneFolder(const QString& name) {
    return QStringLiteral("The name \"%1\" is not a valid volume name: it must be a single path component.").arg(name);
}
} // namespace

// The rules every volume's path and name keep, whoever reports or gives them.
class TestVolumeRules : public QObject {
    Q_OBJECT

private slots:
    // The names each file system takes (the type is udisks2's IdType; none: what the watcher checks before asking),
    // with the one message a refusal gives, printed after the rename failure.
    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("problem"); // empty: the name is fine
        const auto row = [](const char* tag, const QString& name, const QString& type, const QString& problem) {
            QTest::newRow(tag) << name << type << problem;
        };
        const QString fat = QStringLiteral("vfat"), exfat = QStringLiteral("exfat"), ext4 = QStringLiteral("ext4");
        const QString e = QStringLiteral("\u00c9"), nul(QChar(0));
        row("automatic name", "GOPRO_A_12", fat, {});
        row("eleven characters", "GOPRO_ABCDE", fat, {});
        row("twelve characters on FAT", "GOPRO_ABCDEF", fat, "A FAT volume name can have at most 11 characters.");
        row("twelve characters on exFAT", "GOPRO_ABCDEF", exfat,
            "An exFAT volume name can have at most 11 characters.");
        row("dot on FAT", "GOPRO.A", fat, "A FAT volume name cannot contain \".\".");
        row("dot on exFAT", "GOPRO.A", exfat, {});
        row("plus on FAT", "GOPRO_+", fat, "A FAT volume name cannot contain \"+\".");
        row("quote on FAT", "GOPRO_\"", fat, "A FAT volume name cannot contain \"\"\".");
        row("control character on FAT", "GOPRO_\t", fat, "A FAT volume name cannot contain \"\t\".");
        row("non-ASCII on FAT", "GOPRO_" + e, fat,
            "A FAT volume name can hold only ASCII characters, not \"GOPRO_" + e + "\".");
        row("non-ASCII on exFAT", "GOPRO_" + e, exfat, {});
        row("long name elsewhere", "GOPRO_ABCDEFGHIJ", ext4, {});
        row("long name, no type", "GOPRO_ABCDEFGHIJ", {}, {});
        // The rule every name keeps comes first, whatever the file system.
        row("slash", "A/B", ext4, notOneFolder("A/B"));
        row("slash, no type", "A/../../etc", {}, notOneFolder("A/../../etc"));
        row("slash on FAT", "A/B", fat, notOneFolder("A/B"));
        row("parent folder", "..", exfat, notOneFolder(".."));
        row("this folder", ".", {}, notOneFolder("."));
        row("NUL", "A" + nul + "B", {}, notOneFolder("A" + nul + "B"));
        row("empty", "", exfat, notOneFolder(""));
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, problem);
        QCOMPARE(VolumeName::problem(name, type).value_or(QString()), problem);
    }

    // Every source of a volume's path gives the same text for the same place, or a card mounted through one and
    // unmounted through another would stay listed.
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

QTEST_APPLESS_MAIN(TestVolumeRules)
#include "tst_volumerules.moc"
