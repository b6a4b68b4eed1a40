/*
 * Checks how a camera record is turned into a JSON object and read back. The writing test compares
 * whole objects, so a member that should be absent fails it just as a wrong value does. Each
 * reading row parses one JSON text, passes its object to GoPro::fromJson and expects either a
 * record with given fields or null with an error text. A last test joins both directions.
 */
#include "model/GoPro.h"

#include <QJsonDocument>
#include <QtTest>

using OptText = std::optional<QString>;
// Registers the optional text with the meta-type system, so that it can be a test data column and
// be compared through QTEST.
Q_DECLARE_METATYPE(OptText)

class TstGoPro : public QObject {
    Q_OBJECT
private slots:
    void writesOnlyPresentMembers() {
        QCOMPARE(makeGoPro("S1", std::nullopt, std::nullopt)->toJson(), QJsonObject({{"cameraSerial", "S1"}}));
        // An optional holding a null QString still counts as present, so the member is written as
        // "" and not left out.
        QCOMPARE(makeGoPro("S1", QString(), std::nullopt)->toJson(),
                 QJsonObject({{"cameraSerial", "S1"}, {"cameraLetter", ""}}));
        QCOMPARE(makeGoPro("S1", "A", "/Volumes/GOPRO_A")->toJson(),
                 QJsonObject({{"cameraSerial", "S1"}, {"cameraLetter", "A"}, {"volumePath", "/Volumes/GOPRO_A"}}));
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<OptText>("letter");
        QTest::addColumn<OptText>("path");
        QTest::newRow("all three") << QByteArray(R"({"cameraSerial":"S","cameraLetter":"A","volumePath":"/p"})") << true
                                   << "S" << OptText("A") << OptText("/p");
        QTest::newRow("serial only") << QByteArray(R"({"cameraSerial":"S"})") << true << "S" << OptText() << OptText();
        // QString() and "" compare equal, so this row tells a present empty letter from an absent
        // one, not null text from empty text.
        QTest::newRow("empty letter stays present") << QByteArray(R"({"cameraSerial":"S","cameraLetter":""})") << true
                                                    << "S" << OptText(QString()) << OptText();
        QTest::newRow("nulls are absent") << QByteArray(R"({"cameraSerial":"S","cameraLetter":null,"volumePath":null})")
                                          << true << "S" << OptText() << OptText();
        QTest::newRow("extra member ignored")
            << QByteArray(R"({"cameraSerial":"S","colour":7})") << true << "S" << OptText() << OptText();
        QTest::newRow("empty serial") << QByteArray(R"({"cameraSerial":""})") << true << "" << OptText() << OptText();
        // From here on the rows are refused, and their last three columns are only fillers:
        // reads() returns before it compares them.
        QTest::newRow("no serial") << QByteArray(R"({"cameraLetter":"A"})") << false << "" << OptText() << OptText();
        QTest::newRow("null serial") << QByteArray(R"({"cameraSerial":null})") << false << "" << OptText() << OptText();
        QTest::newRow("number serial") << QByteArray(R"({"cameraSerial":12})") << false << "" << OptText() << OptText();
        QTest::newRow("number letter") << QByteArray(R"({"cameraSerial":"S","cameraLetter":1})") << false << ""
                                       << OptText() << OptText();
        QTest::newRow("object path") << QByteArray(R"({"cameraSerial":"S","volumePath":{}})") << false << ""
                                     << OptText() << OptText();
        QTest::newRow("names are case-sensitive")
            << QByteArray(R"({"CameraSerial":"S"})") << false << "" << OptText() << OptText();
    }
    void reads() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QString error;
        const GoProRef camera = GoPro::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(camera != nullptr, readable);
        if (!readable) {
            // A refusal has to give its reason through the second argument.
            QVERIFY(!error.isEmpty());
            return;
        }
        QTEST(camera->cameraSerial, "serial");
        QTEST(camera->cameraLetter, "letter");
        QTEST(camera->volumePath, "path");
    }

    void roundTripGivesANewEqualRecord() {
        const GoProRef original = makeGoPro("S\u00e9\"\\", "\u00c5", "/media/u/My Card");
        const GoProRef copy = GoPro::fromJson(original->toJson());
        // The handles must differ although the fields match, so reading builds a record of its
        // own.
        QVERIFY(copy && copy != original);
        QCOMPARE(copy->cameraSerial, original->cameraSerial);
        QCOMPARE(copy->cameraLetter, original->cameraLetter);
        QCOMPARE(copy->volumePath, original->volumePath);
    }
};

QTEST_APPLESS_MAIN(TstGoPro)
#include "tst_gopro.moc"
