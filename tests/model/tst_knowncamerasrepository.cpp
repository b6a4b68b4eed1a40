/*
 * Exercises the list of known cameras against a platform kept in memory: adding, removing,
 * sorting, saving and loading. Most tests put records straight into the list, start an event
 * recorder, make one call, and then check the list, the events and the stored "cameraList" value.
 * Saved data is a compact JSON array held as bytes, and a value that cannot be read must neither
 * change the list nor vanish unnoticed. The round trip of texts swaps the memory store for a real
 * settings file.
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "RecordLists.h"
#include "StdoutCapture.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "platform/SettingsUserDefaults.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Recorders listen for both events, so comparing names() with an exact list also proves that the
// other event did not come.
const QStringList allEvents{Events::knownCamerasChanged, Events::knownCameraRemoved};

} // namespace

class TstKnownCamerasRepository : public QObject {
    Q_OBJECT
    std::unique_ptr<MemoryPlatform> platform;
    // Declared after platform, so it is destroyed before it when the test object goes.
    std::unique_ptr<KnownCamerasRepository> repo;

    // Appends directly to the list, so the setup itself goes through no repository method. A null
    // letter pointer gives an absent letter, while "" gives a present, empty one.
    void fill(std::initializer_list<std::pair<const char*, const char*>> cameras) {
        for (const auto& [serial, letter] : cameras)
            repo->knownCameraList.append(
                makeGoPro(serial, letter ? std::optional<QString>(letter) : std::nullopt, std::nullopt));
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the list or the stored values of another. The platform is made first, so it is in place when
    // the repository is built.
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        repo = std::make_unique<KnownCamerasRepository>();
    }

    // Two equal records stay two entries, and each add posts its own change event.
    void addAppendsWithoutChecksAndAnnounces() {
        EventRecorder events(allEvents);
        repo->addCamera(makeGoPro("S1", "A", std::nullopt));
        repo->addCamera(makeGoPro("S1", "A", std::nullopt));
        QCOMPARE(serialsOf(repo->knownCameraList), QStringList({"S1", "S1"}));
        QCOMPARE(events.names(), QStringList({Events::knownCamerasChanged, Events::knownCamerasChanged}));
        QVERIFY(platform->defaults->writes.isEmpty()); // nothing is saved
    }

    // The given records are taken from the last one; each takes every entry with its serial, one at a time, and
    // each removal is announced at once (subscribers see the list without it); one change event ends the call.
    void remove_data() {
        QTest::addColumn<QStringList>("listed"); // serials
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("removedEvents"); // the serial each "knownCameraRemoved" carries
        QTest::addColumn<QList<int>>("sizesSeen");      // the list's size at each of them
        // The single given S takes both entries: after the first removal 2 records are left, after
        // the second 1. T is not touched.
        QTest::newRow("every entry of the serial") << QStringList{"S", "S", "T"} << QStringList{"S"} << QStringList{"T"}
                                                   << QStringList{"S", "S"} << QList<int>{2, 1};
        // Taken from the end, A goes first (1 left), then B (0 left). The remaining A finds no
        // entry and so announces nothing.
        QTest::newRow("from the last given record") << QStringList{"A", "B"} << QStringList{"A", "B", "A"}
                                                    << QStringList{} << QStringList{"A", "B"} << QList<int>{1, 0};
        QTest::newRow("the last given goes first") << QStringList{"A", "B"} << QStringList{"B", "A"} << QStringList{}
                                                   << QStringList{"A", "B"} << QList<int>{1, 0};
        // Even with nothing to remove, the closing change event is posted.
        QTest::newRow("nothing given") << QStringList{"A"} << QStringList{} << QStringList{"A"} << QStringList{}
                                       << QList<int>{};
        QTest::newRow("serials are case-sensitive")
            << QStringList{"A"} << QStringList{"a"} << QStringList{"A"} << QStringList{} << QList<int>{};
        // Serials match by canonical equivalence: one precomposed character equals a letter plus
        // its combining accent. The event carries the serial as it was listed, not as it was
        // given.
        QTest::newRow("canonically equivalent serial")
            << QStringList{QStringLiteral("\u00e9"), "T"} << QStringList{QStringLiteral("e\u0301")} << QStringList{"T"}
            << QStringList{QStringLiteral("\u00e9")} << QList<int>{1};
    }
    void remove() {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, given);
        QFETCH(QStringList, removedEvents);
        QFETCH(QList<int>, sizesSeen);
        for (const QString& serial : listed)
            repo->knownCameraList.append(makeGoPro(serial, QStringLiteral("L"), std::nullopt));
        // These records have no letter while the listed ones have "L", so a match can rest on the
        // serial alone.
        GoProList records;
        for (const QString& serial : given)
            records.append(makeGoPro(serial, std::nullopt, std::nullopt));
        // Declared before the subscription, so it outlives it; the callback writes to it by
        // reference.
        QList<int> sizes;
        Subscriptions subs;
        // Reading the size inside the callback shows that the entry is already gone when its
        // removal is announced. Announcing all removals at the end would give 1, 1 instead of 2, 1
        // in the first row.
        NotificationCenter::defaultCenter().addObserver(subs, Events::knownCameraRemoved, [&](const Notification&) {
            sizes.append(int(repo->knownCameraList.size()));
        });
        EventRecorder events(allEvents);
        repo->removeCameras(records);
        QTEST(serialsOf(repo->knownCameraList), "left");
        // One removal name for each expected removal, then a single change name. With no removals
        // the list is just the change event.
        QStringList expectedNames(removedEvents.size(), Events::knownCameraRemoved);
        expectedNames.append(Events::knownCamerasChanged);
        QCOMPARE(events.names(), expectedNames);
        // The names were compared first, and a failed comparison leaves the test, so these indexes
        // exist.
        for (qsizetype i = 0; i < removedEvents.size(); ++i)
            QCOMPARE(events.events[i].textValue(Events::serialKey), std::optional<QString>(removedEvents[i]));
        QCOMPARE(sizes, sizesSeen);
        QVERIFY(platform->defaults->writes.isEmpty()); // nothing is saved
    }

    void saveWritesCompactArrayAsData() {
        fill({{"S1", "A"}, {"S2", nullptr}});
        repo->knownCameraList[0]->volumePath = "/Volumes/GOPRO_A";
        repo->saveCameras();
        const QVariant stored = platform->defaults->values.value("cameraList");
        // The type matters as well as the content: loading refuses the same JSON when it is stored
        // as text.
        QCOMPARE(stored.typeId(), int(QMetaType::QByteArray));
        // Comparing the bytes fixes the format: no spaces, members in alphabetical order, and
        // absent members left out instead of written as null.
        QCOMPARE(
            stored.toByteArray(),
            QByteArray(
                R"([{"cameraLetter":"A","cameraSerial":"S1","volumePath":"/Volumes/GOPRO_A"},{"cameraSerial":"S2"}])"));
        repo->knownCameraList.clear();
        // Saving an empty list stores an empty array, so the removed cameras do not come back from
        // the old value on the next load.
        repo->saveCameras();
        QCOMPARE(platform->defaults->values.value("cameraList").toByteArray(), QByteArray("[]"));
    }

    void saveThenLoadRestoresOrderAndFields() {
        fill({{"B", "2"}, {"A", nullptr}, {"C", ""}});
        repo->knownCameraList[1]->volumePath = "/p";
        repo->saveCameras();
        // A second repository starts with its own list, so whatever it holds after the load came
        // from the stored value.
        KnownCamerasRepository fresh;
        // Created after the save, so it records only what the load posts.
        EventRecorder events(allEvents);
        fresh.loadCameras();
        QCOMPARE(serialsOf(fresh.knownCameraList), QStringList({"B", "A", "C"}));
        QCOMPARE(lettersOf(fresh.knownCameraList), QStringList({"2", "<none>", ""}));
        QCOMPARE(fresh.knownCameraList[1]->volumePath, std::optional<QString>("/p"));
        QCOMPARE(events.names(), QStringList({Events::knownCamerasChanged}));
    }

    void badStoredValuesLeaveTheListAlone_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("keptAside"); // empty: nothing worth keeping
        // The first element is fine on its own, but one bad element makes the whole list
        // unreadable. Loading just X would let the next save drop the other entry.
        const QByteArray lacksSerial = R"([{"cameraSerial":"X"},{"cameraLetter":"B"}])";
        const QByteArray numberAsLetter = R"([{"cameraSerial":"X","cameraLetter":1}])";
        const QByteArray laterVersion = R"({"version":2,"cameras":[{"serial":"X"}]})";
        const QByteArray notAnObject = R"([{"cameraSerial":"X"},"Y"])";
        const QByteArray badUtf8 = "[{\"cameraSerial\":\"\xff\xfe\"}";
        QTest::newRow("nothing stored") << QVariant() << QByteArray();
        // Text of the wrong type is still worth keeping, and it is put aside as bytes.
        QTest::newRow("text instead of data")
            << QVariant(QStringLiteral(R"([{"cameraSerial":"X"}])")) << QByteArray(R"([{"cameraSerial":"X"}])");
        // A boolean holds no camera data, so it is neither put aside nor reported.
        QTest::newRow("boolean") << QVariant(true) << QByteArray();
        QTest::newRow("not JSON") << QVariant(QByteArray("not json")) << QByteArray("not json");
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << QByteArray();
        QTest::newRow("written by a later version") << QVariant(laterVersion) << laterVersion;
        QTest::newRow("one element lacks the serial") << QVariant(lacksSerial) << lacksSerial;
        QTest::newRow("a number as a letter") << QVariant(numberAsLetter) << numberAsLetter;
        QTest::newRow("element is not an object") << QVariant(notAnObject) << notAnObject;
        QTest::newRow("invalid UTF-8") << QVariant(badUtf8) << badUtf8;
    }
    void badStoredValuesLeaveTheListAlone() {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, keptAside);
        // The invalid QVariant stands for a missing key, so nothing is inserted for that row.
        if (stored.isValid())
            platform->defaults->values.insert("cameraList", stored);
        // The entry must survive the failed load, which shows that the list is replaced only after
        // the whole value has been decoded.
        fill({{"KEEP", "K"}});
        EventRecorder events(allEvents);
        StdoutCapture out;
        // Descriptor 2 is standard error, where the report belongs; standard output has to stay
        // empty.
        StdoutCapture err(2);
        repo->loadCameras();
        QVERIFY(out.lines().isEmpty());
        QCOMPARE(serialsOf(repo->knownCameraList), QStringList({"KEEP"}));
        // The change event is posted even though the list stayed the same.
        QCOMPARE(events.names(), QStringList({Events::knownCamerasChanged}));
        if (keptAside.isEmpty()) {
            QVERIFY(platform->defaults->keptAside.isEmpty());
            QVERIFY(err.lines().isEmpty());
        } else {
            // The copy is filed under the key it came from, with its bytes unchanged.
            QCOMPARE(platform->defaults->keptAside, (QList<std::pair<QString, QByteArray>>{{"cameraList", keptAside}}));
            QCOMPARE(err.lines(),
                     QStringList{"The stored camera list could not be read; it is kept unchanged in memory:0"});
        }
        // A later save replaces the bad value with a correct array; the copy aside stays as it was.
        repo->saveCameras();
        // An unreadable result would count as 0 through the fallback list, so 1 means that the
        // saved array decodes and holds the kept entry.
        QCOMPARE(KnownCamerasRepository::decodeCameraList(platform->defaults->values.value("cameraList").toByteArray())
                     .value_or(GoProList())
                     .size(),
                 1);
        QCOMPARE(platform->defaults->keptAside.size(), keptAside.isEmpty() ? 0 : 1);
    }

    // Loading the same bad bytes twice must not pile up copies, yet each load reports the problem
    // and names the same place.
    void anUnreadableListIsKeptOnce() {
        platform->defaults->values.insert("cameraList", QByteArray("[oops"));
        StdoutCapture err(2);
        repo->loadCameras();
        repo->loadCameras(); // the next run, before any change: the same bytes, the same place
        QCOMPARE(platform->defaults->keptAside.size(), 1);
        QCOMPARE(err.lines().size(), 2);
        QCOMPARE(err.lines()[0], err.lines()[1]);

        // Where they cannot be kept, the user is told that the next change replaces them.
        platform->defaults->canKeepAside = false;
        // Different bytes from before, so the copy already put aside cannot stand in for these.
        platform->defaults->values.insert("cameraList", QByteArray("[other"));
        // A new capture, so the two earlier reports are not among its lines.
        StdoutCapture err2(2);
        repo->loadCameras();
        QCOMPARE(err2.lines(), QStringList{"The stored camera list could not be read and could not be kept aside; "
                                           "the next change replaces it"});
    }

    // Every text comes back exactly, through the real settings file: the same UTF-16 units, nothing normalised.
    void textsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        const QChar bom(0xFEFF);
        // Decoders often drop a byte-order mark at the start of a text. Here it is part of the
        // camera's data and must be kept, also when it is doubled or stands alone.
        QTest::newRow("byte-order mark first") << QString(bom) + "A";
        QTest::newRow("byte-order mark alone") << QString(bom);
        QTest::newRow("two byte-order marks first") << QString(bom) + bom + "A";
        QTest::newRow("byte-order mark in the middle") << "A" + QString(bom) + "B";
        QTest::newRow("byte-order mark then a quote") << QString(bom) + "\"";
        QTest::newRow("empty") << QString("");
        // Joined from pieces because a QString made from a C string would end at the NUL.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b";
        QTest::newRow("control characters") << QString("\t\n\r\x01\x1f\x7f");
        // An unpaired surrogate has no valid UTF-8 form. A plain conversion to UTF-8 and back
        // would put a replacement character in its place.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800));
        QTest::newRow("lone low surrogate then a letter") << QString(QChar(0xDC00)) + "x";
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8F\xB3\xEF\xB8\x8F");
        // This row and the next look the same on screen but must come back as different units.
        // Removal treats such serials as equal; storage must not merge them.
        QTest::newRow("combining mark, decomposed") << QString::fromUtf8("e\xCC\x81");
        QTest::newRow("precomposed") << QString::fromUtf8("\xC3\xA9");
        // The literal is split because b is a hex digit and would otherwise be read as part of the
        // escape before it.
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\xE2\x80\xA8"
                                                                            "b\xE2\x80\xA9");
        QTest::newRow("noncharacters") << QString(QChar(0xFFFE)) + QChar(0xFFFF);
        QTest::newRow("quotes and backslashes") << QString("\\\"\\\\u0041\"\\");
        // Quotes, braces and a comma inside a text must not be taken for the end of a record.
        QTest::newRow("looks like a camera") << QString(R"({"cameraSerial":"X"},)");
        QTest::newRow("INI-looking") << QString("[General]\nkey=@ByteArray(x)");
        // One mark plus 60000 times two characters makes 120001 UTF-16 units.
        QTest::newRow("very long") << QString(bom) + QString::fromUtf8("\xC3\xA9x").repeated(60000);
    }
    void textsRoundTrip() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath("Kestova.conf");
        {
            auto defaults = std::make_shared<SettingsUserDefaults>(file);
            // From here on, saving and loading go to the file instead of the memory store.
            UserDefaults::setStandard(defaults);
            // The text fills all three fields, and a second record follows, so damage that spills
            // over an element's end shows up too.
            repo->knownCameraList.append(makeGoPro(text, text, text));
            repo->knownCameraList.append(makeGoPro("plain", text, std::nullopt));
            repo->saveCameras();
            // Writes the values out, so that the second settings object finds them in the file.
            defaults->sync();
        }
        UserDefaults::setStandard(std::make_shared<SettingsUserDefaults>(file)); // a new run
        KnownCamerasRepository fresh;
        fresh.loadCameras();
        QCOMPARE(fresh.knownCameraList.size(), 2);
        QCOMPARE(fresh.knownCameraList[0]->cameraSerial, text);
        QCOMPARE(fresh.knownCameraList[0]->cameraLetter, text);
        QCOMPARE(fresh.knownCameraList[0]->volumePath, text);
        QCOMPARE(fresh.knownCameraList[1]->cameraLetter, text);
        QCOMPARE(fresh.knownCameraList[1]->cameraSerial, QStringLiteral("plain"));
    }

    // Bytes as earlier versions and other JSON writers store them.
    void storedBytesAsWritten_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("serial");
        const QString bomS = QString(QChar(0xFEFF)) + "S";
        // Inside a string the mark belongs to the serial, whether it is stored as raw bytes or as
        // an escape.
        QTest::newRow("raw mark first in a string") << QByteArray("[{\"cameraSerial\":\"\xEF\xBB\xBFS\"}]") << bomS;
        QTest::newRow("escaped mark") << QByteArray(R"([{"cameraSerial":"\ufeffS"}])") << bomS;
        // The escaped quote does not close the string, so the mark after it is still text and must
        // be kept.
        QTest::newRow("raw mark after an escaped quote")
            << QByteArray("[{\"cameraSerial\":\"\\\"\xEF\xBB\xBF\"}]") << "\"" + QString(QChar(0xFEFF));
        // Outside any string the mark only introduces the document, so it is skipped and the
        // serial is plain S.
        QTest::newRow("mark before the document") << QByteArray("\xEF\xBB\xBF[{\"cameraSerial\":\"S\"}]") << "S";
        // The two backslashes form one escaped backslash, so the quote after the mark does close
        // the string. The serial is a backslash followed by the mark.
        QTest::newRow("escaped backslash, then a raw mark")
            << QByteArray("[{\"cameraSerial\":\"\\\\\xEF\xBB\xBF\"}]") << "\\" + QString(QChar(0xFEFF));
    }
    void storedBytesAsWritten() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, serial);
        const std::optional<GoProList> cameras = KnownCamerasRepository::decodeCameraList(bytes);
        // Stops the test before an empty optional is dereferenced below.
        QVERIFY(cameras);
        QCOMPARE(cameras->size(), 1);
        QCOMPARE(cameras->first()->cameraSerial, serial);
    }

    // An empty array is a valid list, so unlike a bad value it does replace what was there.
    void loadOfEmptyArrayEmptiesTheList() {
        platform->defaults->values.insert("cameraList", QByteArray("[]"));
        fill({{"GONE", "G"}});
        repo->loadCameras();
        QVERIFY(repo->knownCameraList.isEmpty());
    }

    void sort_data() {
        QTest::addColumn<SortDescriptor>("descriptor");
        QTest::addColumn<QStringList>("expected"); // serials after the sort
        // Entries: (serial, letter) = (b,X) (A,Y) (a,X) (c,<none>) (B,Y)
        const QString serial = QStringLiteral("serial"), letter = QStringLiteral("letter");
        // Order goes by character code, so capitals come before small letters: A, B, then a, b, c.
        QTest::newRow("serial ascending") << SortDescriptor{serial, true} << QStringList({"A", "B", "a", "b", "c"});
        QTest::newRow("serial descending") << SortDescriptor{serial, false} << QStringList({"c", "b", "a", "B", "A"});
        // An absent letter sorts before any present one, so c leads. Then come the X entries b, a
        // and the Y entries A, B, each pair in its listed order.
        QTest::newRow("letter ascending is stable")
            << SortDescriptor{letter, true} << QStringList({"c", "b", "a", "A", "B"});
        // Not the ascending result reversed, which would give B, A, a, b, c: only the letter
        // groups swap, and within each group the listed order stays.
        QTest::newRow("letter descending keeps equal letters in order")
            << SortDescriptor{letter, false} << QStringList({"A", "B", "b", "a", "c"});
        // The key "volume" orders by letter as well; the records used here have no volume path at
        // all.
        QTest::newRow("volume key sorts by letter")
            << SortDescriptor{QStringLiteral("volume"), true} << QStringList({"c", "b", "a", "A", "B"});
        // A default descriptor gives the same order as letter ascending.
        QTest::newRow("no key sorts by letter") << SortDescriptor{} << QStringList({"c", "b", "a", "A", "B"});
    }
    void sort() {
        QFETCH(SortDescriptor, descriptor);
        fill({{"b", "X"}, {"A", "Y"}, {"a", "X"}, {"c", nullptr}, {"B", "Y"}});
        EventRecorder events(allEvents);
        repo->sortCameras(descriptor);
        QTEST(serialsOf(repo->knownCameraList), "expected");
        QCOMPARE(events.names(), QStringList({Events::knownCamerasChanged}));
    }

    // There is nothing to reorder, but subscribers still get their one change event.
    void sortOfEmptyListStillAnnounces() {
        EventRecorder events(allEvents);
        repo->sortCameras(SortDescriptor{QStringLiteral("serial"), true});
        QCOMPARE(events.names(), QStringList({Events::knownCamerasChanged}));
    }

private:
};

// No application object is created, so the tests run without an event loop. They check events
// right after each call and therefore need them delivered during the call.
QTEST_APPLESS_MAIN(TstKnownCamerasRepository)
#include "tst_knowncamerasrepository.moc"
