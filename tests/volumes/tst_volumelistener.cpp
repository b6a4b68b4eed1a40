/*
 * Exercises the volume listener against in-memory platform services and real folders in a
 * temporary directory. Tests build a volume with a card file, register cameras, then either call
 * the scan directly or let the fake workspace mount, unmount, rename or post a notification. The
 * outcome is read back from the two camera lists held by the application delegate, from captured
 * standard output, from recorded events and from what the fake services logged. Delegate, platform
 * and folder are rebuilt for each data row, so no volume, camera or rename is carried from one row
 * to the next.
 */
#include "EventRecorder.h"
#include "MemoryPlatform.h"
#include "StdoutCapture.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/KnownCamerasRepository.h"
#include "platform/Application.h"
#include "platform/VolumesFolder.h"
#include "volumes/CardFile.h"
#include "volumes/VolumeListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Builds a card file whose members are strings throughout. The serial is pasted in without JSON
// escaping, so a quote or backslash in it would break the document; spaces and an empty serial go
// through as they are.
QByteArray cardJson(const QString& serial) {
    return QStringLiteral(R"({"camera type":"HERO9 Black","camera serial number":"%1","firmware version":"HD9.01"})")
        .arg(serial)
        .toUtf8();
}

struct Expect {
    QString serial;
    std::optional<QString> letter;
    QString path;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a matching _data slot runs once per row of
// that table, with init() before and cleanup() after each row.
class VolumeListenerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // Owned here, while Application is handed only the raw pointer, so the tests can reach the
    // model directly through this member.
    std::unique_ptr<AppDelegate> app;
    // Holds the volume folders made by makeVolume(); they disappear from disk when it is reset.
    std::unique_ptr<QTemporaryDir> root;

    // A folder standing for a mounted volume, with the given card file (none when absent).
    QString makeVolume(const QString& name, const std::optional<QByteArray>& cardFile = std::nullopt) {
        // Two calls with the same name within one test would share a folder, so each volume of a
        // test needs its own name.
        const QString path = root->filePath(name);
        // Created even when no card file is given, because scan_boundedRead() puts a FIFO, link or
        // folder at the card file's path itself and needs the parent to exist.
        QDir().mkpath(path + QStringLiteral("/MISC"));
        if (cardFile) {
            QFile f(path + QLatin1Char('/') + CardFile::relativePath);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write card file");
            // The file is closed when f leaves this block, which flushes the bytes to disk before
            // the path is returned and scanned.
            f.write(*cardFile);
        }
        return path;
    }
    // Appends a known camera and returns the reference that is also in the list, so a test can
    // keep it and watch the listener change its path. Order of calls matters: where several
    // cameras share a serial, the first one registered decides the letter.
    GoProRef registerCamera(const QString& serial, std::optional<QString> letter, std::optional<QString> path = {}) {
        GoProRef camera = makeGoPro(serial, std::move(letter), std::move(path));
        app->knownCamerasRepository->knownCameraList.append(camera);
        return camera;
    }
    // Gives the live list rather than a snapshot, so calling it again after a scan or an unmount
    // shows the new state.
    const GoProList& cards() const { return app->connectedVolumes->connectedVolumesList; }
    // Runs the same scan a mount leads to, but without user notifications unless asked. The order
    // of the paths is kept, and tests rely on it to prove that a bad volume does not stop the ones
    // after it.
    void scan(const QStringList& paths, bool notify = false) {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        app->volumeListener->scanVolumes(urls, notify);
    }
    // Keeps the lines that start with the listener's parse failure text. Comparing this count with
    // the total number of lines shows whether anything else was printed.
    static QStringList parseFailures(const QStringList& lines) {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(VolumeListener::Texts::parseFailure))
                out.append(l);
        return out;
    }

private slots:
    // Runs before each row. The platform is put in place before the delegate is built, and the
    // delegate is installed before any test body can scan, since the listener finds its model
    // through Application.
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        app = std::make_unique<AppDelegate>();
        Application::setDelegate(app.get());
        root = std::make_unique<QTemporaryDir>();
        // A failure here makes Qt Test skip the test body, so no test goes on with an unusable
        // folder.
        QVERIFY(root->isValid());
    }
    // Tears down in the order delegate, platform, folder, so the delegate is gone before the
    // services it was built on.
    void cleanup() {
        app.reset();
        platform.reset();
        root.reset();
    }

    // Card files of every shape; the volume after it is always still examined.
    void scan_cardFileShapes_data() {
        // An absent optional means the volume has no card file at all, which differs from a file
        // of zero bytes: the first is passed over silently, the second prints a failure.
        QTest::addColumn<std::optional<QByteArray>>("cardFile");
        QTest::addColumn<bool>("printsFailure");
        // Serials of the listed cards in scan order. NEXT belongs to the volume scanned second and
        // ends each expected list.
        QTest::addColumn<QStringList>("serials");
        const QStringList onlyNext{QStringLiteral("NEXT")};
        QTest::newRow("no card file") << std::optional<QByteArray>() << false << onlyNext;
        QTest::newRow("empty file") << std::optional<QByteArray>("") << true << onlyNext;
        QTest::newRow("not JSON") << std::optional<QByteArray>("camera serial number: C3") << true << onlyNext;
        // A bare string is valid JSON under the current standard, yet it is expected to be
        // reported as a failure, just like broken text.
        QTest::newRow("top level text") << std::optional<QByteArray>("\"C3\"") << true << onlyNext;
        QTest::newRow("truncated object")
            << std::optional<QByteArray>("{\"camera serial number\":\"C3\"") << true << onlyNext;
        // This parses, so nothing is printed, but the top level is not an object and the serial
        // inside the array is not looked for.
        QTest::newRow("array") << std::optional<QByteArray>("[{\"camera serial number\":\"C3\"}]") << false << onlyNext;
        // One member that is not a string disqualifies the whole object, even though the serial
        // itself is fine. The volume is skipped without a line; the null member below behaves the
        // same way.
        QTest::newRow("number member") << std::optional<QByteArray>(R"({"camera serial number":"C3","size":64})")
                                       << false << onlyNext;
        QTest::newRow("null member") << std::optional<QByteArray>(R"({"camera serial number":"C3","x":null})") << false
                                     << onlyNext;
        QTest::newRow("serial is a number")
            << std::optional<QByteArray>(R"({"camera serial number":3})") << false << onlyNext;
        QTest::newRow("no serial member")
            << std::optional<QByteArray>(R"({"camera type":"HERO9 Black"})") << false << onlyNext;
        // The serial is neither trimmed nor upper-cased: " c3 " comes out with both spaces and the
        // small letter.
        QTest::newRow("serial taken unchanged") << std::optional<QByteArray>(cardJson(QStringLiteral(" c3 "))) << false
                                                << QStringList{QStringLiteral(" c3 "), QStringLiteral("NEXT")};
        // An empty serial still counts as a serial, so the volume is listed. QString() here
        // matches an empty string read from the file because Qt compares null and empty strings as
        // equal.
        QTest::newRow("empty serial") << std::optional<QByteArray>(cardJson(QString())) << false
                                      << QStringList{QString(), QStringLiteral("NEXT")};
    }
    void scan_cardFileShapes() {
        QFETCH(std::optional<QByteArray>, cardFile);
        QFETCH(bool, printsFailure);
        QFETCH(QStringList, serials);
        const QString first = makeVolume(QStringLiteral("FIRST"), cardFile);
        const QString next = makeVolume(QStringLiteral("NEXT"), cardJson(QStringLiteral("NEXT")));
        // Started after the volumes are made, so the captured lines come from the scan alone.
        StdoutCapture out;
        scan({first, next});
        QCOMPARE(parseFailures(out.lines()).size(), printsFailure ? 1 : 0);
        // The total must equal the number of parse failures, which rules out any other output: a
        // row without a failure has to be completely silent.
        QCOMPARE(out.lines().size(), printsFailure ? 1 : 0);
        QStringList listed;
        for (const GoProRef& c : cards())
            listed.append(c->cameraSerial);
        QCOMPARE(listed, serials);
        // Reached only if the serials matched, since a failed QCOMPARE returns from the test. The
        // list therefore has at least the NEXT card and last() is valid.
        QCOMPARE(*cards().last()->volumePath, next);
    }

    // Card files that are not small regular files: one line each, no wait, and the scan goes on.
    void scan_boundedRead_data() {
        QTest::addColumn<QString>("kind");
        // Text that must occur in the printed line, so the row also proves why the file was turned
        // down and not just that it was.
        QTest::addColumn<QString>("reason");
        QTest::newRow("over 1 MiB") << "oversized"
                                    << "larger than 1048576 bytes";
        QTest::newRow("FIFO without a writer") << "fifo"
                                               << "FIFO";
        QTest::newRow("device node") << "device"
                                     << "device node";
        QTest::newRow("folder") << "folder"
                                << "folder";
        QTest::newRow("link out of the card") << "outside link"
                                              << "follows a symbolic link out of the card";
    }
    void scan_boundedRead() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // No card file is written, which leaves its path free for the odd object made below.
        const QString odd = makeVolume(QStringLiteral("ODD"));
        const QString file = odd + QLatin1Char('/') + CardFile::relativePath;
        if (kind == QLatin1String("oversized")) {
            QByteArray big = cardJson(QStringLiteral("BIG"));
            // The padding goes right after the opening brace, so the document stays valid JSON
            // with a usable serial and only its size can rule it out. The pad value alone is
            // maxSize bytes long; with its 9 bytes of key and punctuation and the original
            // members, the file ends up above the bound.
            big.insert(1, "\"pad\":\"" + QByteArray(CardFile::maxSize, 'x') + "\",");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        } else if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading normally blocks until a writer opens it, and none ever
            // does here.
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // Creating a device node is a privileged operation, so an ordinary user gets a skipped
            // row instead of a failed one.
            if (geteuid() != 0)
                QSKIP("making a device node needs root");
            // Reading such a device never reaches an end of file, so a reader that waited for one
            // would not return.
            QCOMPARE(mknod(QFile::encodeName(file).constData(), S_IFCHR | 0600, makedev(1, 5)), 0); // as /dev/zero
        } else if (kind == QLatin1String("outside link")) {
            // The outside file names a serial: following the link would list a card that is not there.
            const QString outside = makeVolume(QStringLiteral("ELSEWHERE"), cardJson(QStringLiteral("OUTSIDE")));
            // The link sits at the card file's path and points at the card file of another volume,
            // which is not itself in the scanned list. Its serial could therefore appear only
            // through the link.
            QVERIFY(QFile::link(outside + QLatin1Char('/') + CardFile::relativePath, file));
        } else {
            // Creates a folder at the very path where the card file is expected.
            QVERIFY(QDir().mkpath(file));
        }
        const QString next = makeVolume(QStringLiteral("NEXT"), cardJson(QStringLiteral("NEXT")));
        StdoutCapture out;
        QElapsedTimer timer;
        timer.start();
        scan({odd, next});
        // The limit of two seconds leaves ample room for two small reads on a slow machine, while
        // a read that waits for data shows up as an overrun once it returns.
        QVERIFY2(timer.elapsed() < 2000, "reading the card file waited");
        const QStringList lines = out.lines();
        // Exactly one line for the odd volume and none for NEXT, which is a normal card.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(VolumeListener::Texts::parseFailure));
        QVERIFY2(lines[0].contains(reason), qPrintable(lines[0]));
        QCOMPARE(cards().size(), 1);
        QCOMPARE(cards()[0]->cameraSerial, QStringLiteral("NEXT"));
    }

    // Counterpart of the oversized row: a file of exactly maxSize bytes is still accepted, so the
    // bound is inclusive. An off-by-one in the size check would fail here.
    void scan_fileOfExactlyTheBoundIsRead() {
        QByteArray card = cardJson(QStringLiteral("C3"));
        const QByteArray pad = "\"pad\":\"\",";
        card.insert(1, pad);
        // The pad is 9 bytes and starts at index 1, so index 1 + 9 - 2 = 8 is its closing quote,
        // and the filler lands between the two quotes. The filler length is computed after the pad
        // is already in, which brings the total to maxSize exactly.
        card.insert(1 + pad.size() - 2, QByteArray(CardFile::maxSize - card.size(), 'x'));
        // Checks the arithmetic above first, so that a change to cardJson() or the pad cannot
        // quietly turn this into a test of some other size.
        QCOMPARE(card.size(), CardFile::maxSize);
        const QString volume = makeVolume(QStringLiteral("CARD"), card);
        StdoutCapture out;
        scan({volume});
        QCOMPARE(out.lines(), QStringList());
        QCOMPARE(cards().size(), 1);
        QCOMPARE(cards()[0]->cameraSerial, QStringLiteral("C3"));
    }

    // Covers both ways the model can be out of reach: a delegate of the base type, then no
    // delegate. The scan has to end without listing a card or recording a path.
    void scan_withoutApplicationDelegateEnds() {
        const QString a = makeVolume(QStringLiteral("A"), cardJson(QStringLiteral("S1")));
        const QString b = makeVolume(QStringLiteral("B"), cardJson(QStringLiteral("S2")));
        // The serial matches volume A, so a scan that carried on regardless would leave a path on
        // this camera for the last check to find.
        registerCamera(QStringLiteral("S1"), QStringLiteral("A"));
        ApplicationDelegate other;
        Application::setDelegate(&other);
        scan({a, b});
        // Also takes the local delegate out of use before it goes out of scope.
        Application::setDelegate(nullptr);
        scan({a, b});
        Application::setDelegate(app.get());
        QVERIFY(cards().isEmpty());
        QVERIFY(!app->knownCamerasRepository->knownCameraList[0]->volumePath);
    }

    // Who gets renamed, to what, and which path the card and the registered cameras end with.
    void scan_renaming_data() {
        QTest::addColumn<bool>("autoRename");
        // The order is the order of registration. An absent letter and an empty one are different
        // cases with different results.
        QTest::addColumn<QList<std::optional<QString>>>("registeredLetters"); // cameras with the card's serial
        QTest::addColumn<QString>("renamedTo");                               // empty: not renamed
        QTest::addColumn<bool>("listed");
        QTest::addColumn<std::optional<QString>>("cardLetter");
        using Letters = QList<std::optional<QString>>;
        const std::optional<QString> none;
        // Without renaming, the card still takes over the camera's letter, in its original case.
        QTest::newRow("renaming off") << false << Letters{QStringLiteral("a")} << QString() << true
                                      << std::optional<QString>(QStringLiteral("a"));
        // No camera means no letter to build a name from: the card is listed under its present
        // name with no letter.
        QTest::newRow("unregistered serial") << true << Letters{} << QString() << true << none;
        QTest::newRow("registered with a letter")
            << true << Letters{QStringLiteral("a")} << "GOPRO_A" << true << std::optional<QString>(QStringLiteral("a"));
        // The first camera with the serial decides, and it has no letter. The B of the second is
        // not used as a fallback, so the volume is neither renamed nor listed.
        QTest::newRow("first camera without letter")
            << true << Letters{none, QStringLiteral("B")} << QString() << false << none;
        // An empty letter is still a letter, so the rename goes ahead and yields just the prefix
        // "GOPRO_".
        QTest::newRow("empty letter") << true << Letters{QString()} << "GOPRO_" << true
                                      << std::optional<QString>(QString());
        // The name uses the upper-cased letter, giving GOPRO_B, while the card keeps the
        // registered "b".
        QTest::newRow("first camera's letter counts")
            << true << Letters{QStringLiteral("b"), QStringLiteral("C")} << "GOPRO_B" << true
            << std::optional<QString>(QStringLiteral("b"));
    }
    void scan_renaming() {
        QFETCH(bool, autoRename);
        QFETCH(QList<std::optional<QString>>, registeredLetters);
        QFETCH(QString, renamedTo);
        QFETCH(bool, listed);
        QFETCH(std::optional<QString>, cardLetter);
        const QString volume = makeVolume(QStringLiteral("Untitled"), cardJson(QStringLiteral("C3")));
        // Makes the folder known to the fake workspace as a mounted volume; creating it on disk
        // does not do that.
        platform->workspace->addVolume(volume);
        for (const std::optional<QString>& letter : registeredLetters)
            registerCamera(QStringLiteral("C3"), letter);
        // A control camera with another serial, whose path must survive the scan untouched.
        registerCamera(QStringLiteral("OTHER"), QStringLiteral("Z"), QStringLiteral("/elsewhere"));
        app->autoRenameSelected = autoRename;

        StdoutCapture out;
        scan({volume});
        QCOMPARE(out.lines(), QStringList());
        // The renamed volume keeps its parent folder, so the new path is the temporary folder plus
        // the new name.
        const QString expectedPath = renamedTo.isEmpty() ? volume : root->filePath(renamedTo);
        if (renamedTo.isEmpty()) {
            // When no rename is due, the workspace must not even be asked, and no usage event is
            // logged.
            QVERIFY(platform->workspace->renames.isEmpty());
            QVERIFY(platform->analytics->events.isEmpty());
        } else {
            QCOMPARE(platform->workspace->renames.size(), 1);
            QCOMPARE(platform->workspace->renames[0].first, QUrl::fromLocalFile(volume));
            QCOMPARE(platform->workspace->renames[0].second, renamedTo);
            QCOMPARE(platform->analytics->events, QStringList{QStringLiteral("Volume automatically renamed")});
        }
        QCOMPARE(cards().size(), listed ? 1 : 0);
        if (listed) {
            QCOMPARE(cards()[0]->volumePath, expectedPath);
            QCOMPARE(cards()[0]->cameraLetter, cardLetter);
        }
        // Every registered camera of the serial records the path, also when the card was left out.
        const GoProList& known = app->knownCamerasRepository->knownCameraList;
        for (const GoProRef& k : known)
            QCOMPARE(k->volumePath, k->cameraSerial == QLatin1String("C3") ? std::optional<QString>(expectedPath)
                                                                           : std::optional<QString>("/elsewhere"));
    }

    // Where the card is listed after a rename that failed, was refused or landed elsewhere: always where the volume
    // really is, for the card and the camera, so that its unmount still finds it. A failure is printed as one line,
    // whatever the platform's text holds (udisks2 passes a label tool's output on); a letter can be anything a user
    // typed, and a name that would not stay one folder inside the volume's parent is refused before anything is
    // asked of the workspace.
    void scan_renameOutcome_data() {
        QTest::addColumn<QString>("letter");
        // Doubles as a switch: any text makes the fake workspace fail with it, an empty one lets
        // the rename succeed.
        QTest::addColumn<QString>("failure");   // the workspace's failure; empty: it renames
        QTest::addColumn<bool>("elsewhere");    // it mounts the renamed volume beside parent + name
        QTest::addColumn<int>("asked");         // renames asked of the workspace
        QTest::addColumn<QString>("printed");   // after "Error setting name resource value for volume. Error: "
        QTest::addColumn<QString>("mountedAt"); // the volume's folder at the end
        const QString oneFolder = QStringLiteral(" is not a valid volume name: it must be a single path component.");
        QTest::newRow("failed") << "A"
                                << "The volume cannot be renamed." << false << 1 << "The volume cannot be renamed."
                                << "Untitled";
        // Line breaks in the platform's text become single spaces: "failed\nlabel too
        // long\r\n(Failed)" is printed as "failed label too long (Failed)", with the two
        // characters \r\n counting as one break.
        QTest::newRow("failed, tool output")
            << "A"
            << "Error setting label: fatlabel: failed\nlabel too long\r\n(Failed)" << false << 1
            << "Error setting label: fatlabel: failed label too long (Failed)"
            << "Untitled";
        // The workspace is asked for GOPRO_A but mounts at GOPRO_A1. The listed path therefore has
        // to come from the workspace's answer, not from joining the parent folder and the
        // requested name.
        QTest::newRow("landed beside a stale folder") << "A"
                                                      << "" << true << 1 << ""
                                                      << "GOPRO_A1";
        // Upper-casing is applied before the refusal, so the message shows ETC although the letter
        // was typed with "etc".
        QTest::newRow("refused: slash") << "A/../../etc"
                                        << "" << false << 0 << "The name \"GOPRO_A/../../ETC\"" + oneFolder
                                        << "Untitled";
        QTest::newRow("refused: trailing slash")
            << "A/"
            << "" << false << 0 << "The name \"GOPRO_A/\"" + oneFolder << "Untitled";
        // The string is pieced together with QChar because a plain C string literal would end at
        // the NUL and lose the B. The character is expected unchanged in the printed line.
        QTest::newRow("refused: NUL") << QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B") << "" << false << 0
                                      << QStringLiteral("The name \"GOPRO_A") + QChar(u'\0') + QStringLiteral("B\"") +
                                             oneFolder
                                      << "Untitled";
    }
    void scan_renameOutcome() {
        QFETCH(QString, letter);
        QFETCH(QString, failure);
        QFETCH(bool, elsewhere);
        QFETCH(int, asked);
        QFETCH(QString, printed);
        QFETCH(QString, mountedAt);
        const QString volume = makeVolume(QStringLiteral("Untitled"), cardJson(QStringLiteral("C3")));
        platform->workspace->addVolume(volume);
        platform->workspace->failRenames = !failure.isEmpty();
        platform->workspace->failure = failure;
        if (elsewhere)
            platform->workspace->mountPointFor = [](const QString& parent, const QString& name) {
                // Appends a 1 to the requested name, as a system does when a leftover folder
                // already occupies the mount point.
                return parent + QLatin1Char('/') + name + QLatin1Char('1');
            };
        const GoProRef camera = registerCamera(QStringLiteral("C3"), letter);
        app->autoRenameSelected = true;
        EventRecorder events({Events::volumeConnected});
        StdoutCapture out;
        scan({volume});
        // Compares the complete output, so a failure text split over two lines would fail even if
        // its words were right.
        QCOMPARE(out.lines(),
                 printed.isEmpty() ? QStringList() : QStringList{VolumeListener::Texts::renameFailure + printed});
        QCOMPARE(platform->workspace->renames.size(), asked);
        // The usage event belongs to a successful rename only; failed and refused ones log
        // nothing.
        QCOMPARE(platform->analytics->events,
                 printed.isEmpty() ? QStringList{QStringLiteral("Volume automatically renamed")} : QStringList());
        const QString path = root->filePath(mountedAt);
        QCOMPARE(cards().size(), 1);
        QCOMPARE(cards()[0]->volumePath, path);
        QCOMPARE(camera->volumePath, path);
        // The card counts as connected once, whatever became of the rename.
        QCOMPARE(events.count(Events::volumeConnected), 1);
        // Unmounting the real final path proves the recorded one is right: a card listed under the
        // requested name instead would stay in the list.
        platform->workspace->unmount(path);
        QVERIFY(cards().isEmpty());
        QVERIFY(!camera->volumePath);
    }

    void uniqueVolumeName_data() {
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("hiddenOthers");
        QTest::addColumn<bool>("listable");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("GoPro_a");
        QTest::newRow("untitled") << "Untitled" << QStringList{"DISK"} << QStringList{} << true << a << "GOPRO_A";
        // A volume's own name does not block itself, so one that is already named correctly keeps
        // its name and gets no number.
        QTest::newRow("already named") << "GOPRO_A" << QStringList{} << QStringList{} << true << a << "GOPRO_A";
        // Names are compared without regard to case: "gopro_a_1" takes GOPRO_A_1, so counting goes
        // on to 2.
        QTest::newRow("two taken") << "Untitled" << QStringList{"GOPRO_A", "gopro_a_1"} << QStringList{} << true << a
                                   << "GOPRO_A_2";
        // Other volumes count by the first word of their name, so "GoPro_A Backup" occupies
        // GOPRO_A.
        QTest::newRow("first word") << "Untitled" << QStringList{"GoPro_A Backup"} << QStringList{} << true << a
                                    << "GOPRO_A_1";
        // Both volumes have the first word GOPRO_A. Leaving out the volume's own entry must remove
        // one occurrence, not both, or the other volume's claim on the name would be lost.
        QTest::newRow("own word removed once")
            << "GOPRO_A 1" << QStringList{"GOPRO_A"} << QStringList{} << true << a << "GOPRO_A_1";
        // Each attempt starts again from the proposal: after GOPRO_A_1 comes GOPRO_A_2, never
        // GOPRO_A_1_1.
        QTest::newRow("number appended to the proposal")
            << "Untitled" << QStringList{"GOPRO_A", "GOPRO_A_1", "GOPRO_A_1_1"} << QStringList{} << true << a
            << "GOPRO_A_2";
        QTest::newRow("leading space") << " GOPRO_A" << QStringList{"GOPRO_A"} << QStringList{} << true << a
                                       << "GOPRO_A_1";
        QTest::newRow("hidden volumes do not count")
            << "Untitled" << QStringList{} << QStringList{"GOPRO_A"} << true << a << "GOPRO_A";
        // With no list of volumes there is nothing to compare with, and the proposal comes back
        // exactly as given, not even upper-cased.
        QTest::newRow("not listable") << "Untitled" << QStringList{"GOPRO_A"} << QStringList{} << false << a << a;
        // Upper-casing can lengthen a name, since ß becomes SS. Converting one character at a time
        // would miss this.
        QTest::newRow("full upper-casing") << "Untitled" << QStringList{} << QStringList{} << true
                                           << QStringLiteral("GoPro_straße") << QStringLiteral("GOPRO_STRASSE");
        // The taken name spells É as E plus a combining accent, the proposal as one character. The
        // two differ in code points but are the same text, so the name counts as taken and gets
        // _1.
        QTest::newRow("canonically equivalent name taken")
            << "Untitled" << QStringList{QStringLiteral("GOPRO_E\u0301")} << QStringList{} << true
            << QStringLiteral("GoPro_\u00e9") << QStringLiteral("GOPRO_\u00c9_1");
    }
    void uniqueVolumeName() {
        QFETCH(QString, ownName);
        QFETCH(QStringList, others);
        QFETCH(QStringList, hiddenOthers);
        QFETCH(bool, listable);
        QFETCH(QString, proposal);
        QFETCH(QString, expected);
        // These paths need not exist on disk, as the names are worked out from the volumes the
        // workspace reports.
        const QString own = QStringLiteral("/media/kestova/") + ownName;
        // The root volume is present in every row because its path has no last component to take a
        // name from.
        platform->workspace->addVolume(QStringLiteral("/"));
        platform->workspace->addVolume(own);
        for (const QString& o : others)
            platform->workspace->addVolume(QStringLiteral("/media/kestova/") + o);
        for (const QString& o : hiddenOthers)
            platform->workspace->addVolume(QStringLiteral("/media/kestova/") + o, true);
        platform->workspace->listable = listable;
        QCOMPARE(VolumeListener::uniqueVolumeName(QUrl::fromLocalFile(own), proposal), expected);
    }

    // Contrasts a silent scan with a mount of the same volume. Just the mount leads to a user
    // notification, whereas the connected event is posted by both.
    void mount_scansWithNotifications() {
        const QString volume = makeVolume(QStringLiteral("Untitled"), cardJson(QStringLiteral("C3")));
        registerCamera(QStringLiteral("C3"), QStringLiteral("A"));
        EventRecorder events({Events::volumeConnected});
        scan({volume}, false);
        QVERIFY(platform->userNotifications->requests.isEmpty());
        platform->workspace->mount(volume);
        QCOMPARE(platform->userNotifications->requests.size(), 1);
        QCOMPARE(cards().size(), 2); // no test for a volume already listed
        QCOMPARE(events.count(Events::volumeConnected), 2);
    }

    // Notifications whose extra data is missing or of the wrong kind are ignored.
    void notifications_wrongExtraDataIgnored_data() {
        QTest::addColumn<QString>("name");
        // Values sit in a QVariantMap, so a wrong kind is detected by the type stored in the
        // variant: text where an address belongs, or the reverse.
        QTest::addColumn<std::optional<QVariantMap>>("userInfo");
        using Info = std::optional<QVariantMap>;
        const QString path = QStringLiteral("/media/kestova/CARD");
        const QUrl url = QUrl::fromLocalFile(path);
        const QString m = Workspace::didMountNotification;
        const QString u = Workspace::didUnmountNotification;
        const QString r = Workspace::didRenameVolumeNotification;
        QTest::newRow("mount: no extra data") << m << Info();
        QTest::newRow("mount: no address") << m << Info(QVariantMap{{Workspace::devicePathKey, path}});
        QTest::newRow("mount: address as text") << m << Info(QVariantMap{{Workspace::volumeURLKey, path}});
        // A web address has no local file path, so converting it yields an empty string rather
        // than a folder.
        QTest::newRow("mount: not a file address")
            << m << Info(QVariantMap{{Workspace::volumeURLKey, QUrl(QStringLiteral("https://example.org/CARD"))}});
        QTest::newRow("unmount: no extra data") << u << Info();
        QTest::newRow("unmount: path as address") << u << Info(QVariantMap{{Workspace::devicePathKey, url}});
        QTest::newRow("rename: no extra data") << r << Info();
        QTest::newRow("rename: old address missing") << r << Info(QVariantMap{{Workspace::volumeURLKey, url}});
        // The old address is correct here, which shows that both values are checked before
        // anything is changed.
        QTest::newRow("rename: new address as text")
            << r << Info(QVariantMap{{Workspace::volumeOldURLKey, url}, {Workspace::volumeURLKey, path}});
    }
    void notifications_wrongExtraDataIgnored() {
        QFETCH(QString, name);
        QFETCH(std::optional<QVariantMap>, userInfo);
        // A card file at the root would be found if an empty path slipped through.
        const QString volume = makeVolume(QStringLiteral("CARD"), cardJson(QStringLiteral("C3")));
        // Camera and card start out with a path, so a notification that was wrongly acted on could
        // show up as a cleared path or a missing card.
        const GoProRef camera = registerCamera(QStringLiteral("C3"), QStringLiteral("A"), volume);
        app->connectedVolumes->connectedVolumesList.append(
            makeGoPro(QStringLiteral("C3"), QStringLiteral("A"), volume));
        EventRecorder events({Events::volumeConnected, Events::volumeDisconnected, Events::volumeChanged});
        StdoutCapture out;
        // Posts the raw name and data, because the workspace's mount, unmount and rename helpers
        // take proper paths and could not produce these cases.
        platform->workspace->post(name, userInfo);
        QCOMPARE(out.lines(), QStringList());
        QCOMPARE(events.names(), QStringList());
        QCOMPARE(cards().size(), 1);
        QCOMPARE(camera->volumePath, volume);
    }

    void unmount_printsAndClears() {
        const QString volume = makeVolume(QStringLiteral("CARD"), cardJson(QStringLiteral("C3")));
        const QString other = QStringLiteral("/media/kestova/OTHER");
        const GoProRef first = registerCamera(QStringLiteral("C3"), QStringLiteral("A"));
        // Has a different serial but the same path as the volume. It must be cleared as well,
        // which shows that cameras are matched by path on unmount, not by serial.
        const GoProRef second = registerCamera(QStringLiteral("C9"), QStringLiteral("B"), volume);
        const GoProRef elsewhere = registerCamera(QStringLiteral("C7"), QStringLiteral("C"), other);
        const GoProRef pathless = registerCamera(QStringLiteral("C8"), QStringLiteral("D"));
        scan({volume});
        QCOMPARE(first->volumePath, volume);
        EventRecorder events({Events::volumeDisconnected});
        StdoutCapture out;
        platform->workspace->unmount(volume);
        // The path comes first, then a line for the removed card with its letter. Other tools or
        // tests reading this output depend on that order.
        QCOMPARE(out.lines(), (QStringList{volume, QStringLiteral("Camera A removed from ConnectedVolumes")}));
        QVERIFY(cards().isEmpty());
        QVERIFY(!first->volumePath);
        QVERIFY(!second->volumePath);
        QCOMPARE(elsewhere->volumePath, other);
        QVERIFY(!pathless->volumePath);
        QCOMPARE(events.count(Events::volumeDisconnected), 1);

        // A path no card has is still printed and still forgotten by the cameras.
        StdoutCapture again;
        platform->workspace->unmount(other);
        QCOMPARE(again.lines(), QStringList{other});
        QVERIFY(!elsewhere->volumePath);
        // Still one event: a disconnect is posted when a card leaves the list, not for each
        // unmount.
        QCOMPARE(events.count(Events::volumeDisconnected), 1);
    }

    void rename_updatesPathsAndPosts() {
        const QString oldPath = QStringLiteral("/media/kestova/Untitled");
        const QString newPath = QStringLiteral("/media/kestova/GOPRO_A");
        const GoProRef k1 = registerCamera(QStringLiteral("C3"), QStringLiteral("A"), oldPath);
        const GoProRef k2 = registerCamera(QStringLiteral("C4"), QStringLiteral("B"), oldPath);
        const GoProRef k3 = registerCamera(QStringLiteral("C5"), QStringLiteral("C"), QStringLiteral("/x"));
        const GoProRef c1 = makeGoPro(QStringLiteral("C3"), QStringLiteral("A"), oldPath);
        // A second card with the same path, possible because the list accepts duplicates. Only the
        // first match in the list follows the rename, as the checks below show, while both cameras
        // with the old path are updated.
        const GoProRef c2 = makeGoPro(QStringLiteral("C3"), QStringLiteral("A"), oldPath);
        app->connectedVolumes->connectedVolumesList = {c1, c2};
        EventRecorder events({Events::volumeChanged});
        platform->workspace->rename(oldPath, newPath);
        QCOMPARE(k1->volumePath, newPath);
        QCOMPARE(k2->volumePath, newPath);
        QCOMPARE(k3->volumePath, QStringLiteral("/x"));
        QCOMPARE(c1->volumePath, newPath);
        QCOMPARE(c2->volumePath, oldPath);
        // One event for the whole rename, although two cameras and a card changed.
        QCOMPARE(events.count(Events::volumeChanged), 1);
        // Nothing matches any more: still posted.
        platform->workspace->rename(QStringLiteral("/media/kestova/NONE"), newPath);
        QCOMPARE(events.count(Events::volumeChanged), 2);
    }

    // The launch scan takes the volumes mounted directly in a volumes folder, hidden ones too.
    void listMountedVolumes() {
        VolumesFolder::setShared(std::make_shared<VolumesFolder>(QStringLiteral("kestova")));
        // Accepted are direct children of /media, /media/kestova and /run/media/kestova.
        // "/media/kestova" is itself such a folder and is left out despite lying in /media;
        // "/media/other/X" and "/media/kestova/CARD/sub" are too deep, and the rest lie elsewhere.
        for (const char* m : {"/", "/home", "/media/kestova/CARD", "/media/kestova", "/media/other/X",
                              "/run/media/kestova/My Card", "/media/LOOSE", "/mnt/CARD", "/media/kestova/CARD/sub"})
            platform->workspace->addVolume(m);
        platform->workspace->addVolume(QStringLiteral("/media/kestova/.hidden"), true);
        QStringList listed;
        for (const QUrl& url : VolumeListener::listMountedVolumes())
            listed.append(url.toLocalFile());
        // The expected order is that in which the volumes were added, so the hidden one comes
        // last. The space in "My Card" must survive the trip through a URL.
        QCOMPARE(listed, (QStringList{"/media/kestova/CARD", "/run/media/kestova/My Card", "/media/LOOSE",
                                      "/media/kestova/.hidden"}));
        // When the workspace cannot list its volumes, the result is an empty list, and the launch
        // scan simply has nothing to do.
        platform->workspace->listable = false;
        QVERIFY(VolumeListener::listMountedVolumes().isEmpty());
    }
};

// Supplies main() with the application object Qt Test needs. The class is declared in a .cpp file,
// so its generated meta-object code has to be included below it.
QTEST_MAIN(VolumeListenerTest)
#include "tst_volumelistener.moc"
