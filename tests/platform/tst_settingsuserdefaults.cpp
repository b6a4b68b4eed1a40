/*
 * Checks that SettingsUserDefaults gives back a value with the kind it was stored with, and that
 * keepAside() saves bytes in files next to the settings. Values go in through setObject() and out
 * through objectForKey() as QVariants, where the type counts as much as the content. A second
 * object on the same file plays the part of the next run of the program. Most tests share one
 * temporary folder under different file names; the one for keepAside() has its own, because it
 * lists what is in it.
 */
#include "platform/SettingsUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TstSettingsUserDefaults : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The same path for each row of the first test, so a row also overwrites the value of the row
    // before, which may be of another kind.
    QString file() const { return dir.filePath("Kestova.conf"); }

private slots:
    void keepsKindsApartAcrossRuns_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("data") << QVariant(QByteArray("[{\"cameraSerial\":\"S\"}]"));
        // The length is given because the literal would otherwise end at the NUL: the four bytes
        // are a, NUL, b and 0xFF.
        QTest::newRow("data with NUL and high bytes") << QVariant(QByteArray("a\0b\xff", 4));
        // The same characters as in the first row, so only the stored kind can tell the two apart.
        QTest::newRow("text") << QVariant(QStringLiteral("[{\"cameraSerial\":\"S\"}]"));
        QTest::newRow("text that looks like a bool") << QVariant(QStringLiteral("true"));
        // QSettings writes a byte array in this form in its INI files; as text it must come back
        // as text.
        QTest::newRow("text that looks like data") << QVariant(QStringLiteral("@ByteArray(x)"));
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
    }
    void keepsKindsApartAcrossRuns() {
        QFETCH(QVariant, value);
        {
            // The block ends this object's life after sync(), so the value read below comes
            // through a new object.
            SettingsUserDefaults defaults(file());
            defaults.setObject(value, "key");
            defaults.sync();
        }
        SettingsUserDefaults again(file());
        const QVariant read = again.objectForKey("key");
        // The type is compared first, so a value of the wrong kind fails as that.
        QCOMPARE(read.typeId(), value.typeId());
        QCOMPARE(read, value);
    }

    // One rule covers the rows: the answer is true only for a stored boolean true. Text and data
    // give false, whatever they spell.
    void boolReadsLikeThePlatform_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("text true is not a boolean") << QVariant(QStringLiteral("true")) << false;
        QTest::newRow("text no") << QVariant(QStringLiteral("no")) << false;
        QTest::newRow("data") << QVariant(QByteArray("1")) << false;
    }
    void boolReadsLikeThePlatform() {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        SettingsUserDefaults defaults(dir.filePath("bool.conf"));
        defaults.setObject(stored, "flag");
        QCOMPARE(defaults.boolForKey("flag"), expected);
    }

    void keysDoNotReachIntoEachOther() {
        SettingsUserDefaults defaults(dir.filePath("keys.conf"));
        // The key looks like a place where the kind of "a" might be noted, and the two values
        // differ in kind, so any mixing of the keys would show.
        defaults.setObject(QByteArray("one"), "a/kind");
        defaults.setObject(QStringLiteral("two"), "a");
        QCOMPARE(defaults.objectForKey("a/kind"), QVariant(QByteArray("one")));
        QCOMPARE(defaults.objectForKey("a"), QVariant(QStringLiteral("two")));
        // An invalid value removes the key. In QSettings, removing a key also removes those below
        // it, which would take "a/kind" along.
        defaults.setObject(QVariant(), "a");
        QVERIFY(!defaults.objectForKey("a").isValid());
        QCOMPARE(defaults.objectForKey("a/kind"), QVariant(QByteArray("one")));
    }

    // Unreadable bytes go to a file of their own beside the settings file, once, and no later write reaches them.
    void keepAsideBesideTheSettings() {
        QTemporaryDir here;
        const QString settingsFile = here.filePath("Kestova/Kestova.conf");
        SettingsUserDefaults defaults(settingsFile);
        // Twenty characters of text, then a NUL and 0xFF, make 22; without the length the last two
        // would be lost.
        const QByteArray bytes("[{\"cameraSerial\":1}]\0\xff", 22);
        // Comes before anything is stored, and the test has not made the folder, so keepAside()
        // cannot count on finding it there.
        const std::optional<QString> first = defaults.keepAside("cameraList", bytes);
        QVERIFY(first);
        QCOMPARE(QFileInfo(*first).absolutePath(), QFileInfo(settingsFile).absolutePath());
        QVERIFY(QFileInfo(*first).fileName().startsWith("cameraList.unreadable-"));
        // Neither the group nor others may read the copy, so the masked permissions must be empty.
        QCOMPARE(QFile(*first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(defaults.keepAside("cameraList", bytes), first); // the same bytes: the same copy

        // Other bytes, even within the same second, get a copy of their own; the first stays as it was.
        const std::optional<QString> second = defaults.keepAside("cameraList", "other");
        QVERIFY(second);
        QVERIFY(*second != *first);
        // A normal write under the same key, to show that the copy does not change with it.
        defaults.setObject(QByteArray("[]"), "cameraList");
        defaults.sync();
        QFile kept(*first);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QCOMPARE(SettingsUserDefaults(settingsFile).objectForKey("cameraList"), QVariant(QByteArray("[]")));

        // A key names a file in that folder and nowhere else.
        const std::optional<QString> odd = defaults.keepAside("../../escape", "x");
        QVERIFY(odd);
        QCOMPARE(QFileInfo(*odd).absolutePath(), QFileInfo(settingsFile).absolutePath());
        // The settings lie one folder down, so a file that climbed out by one level would be
        // listed here.
        QCOMPARE(QDir(here.path()).entryList(QDir::Files), QStringList{});
    }
};

// No application object is created, so the class must work without one.
QTEST_APPLESS_MAIN(TstSettingsUserDefaults)
#include "tst_settingsuserdefaults.moc"
