#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

// One camera or one mounted card. Records have identity: holders share one object, never compare whole records.
class GoPro {
public:
    GoPro(QString cameraSerial, std::optional<QString> cameraLetter, std::optional<QString> volumePath);
    GoPro(const GoPro&) = delete;
    GoPro& operator=(const GoPro&) = delete;

    QString cameraSerial;
    std::optional<QString> cameraLetter;
    std::optional<QString> volumePath;

    // The JSON member names of the stored form.
    struct CodingKeys {
        static inline const QString cameraSerial = QStringLiteral("cameraSerial");
        static inline const QString cameraLetter = QStringLiteral("cameraLetter");
        static inline const QString volumePath = QStringLiteral("volumePath");
    };

    QJsonObject toJson() const;
    // A new record, or nullptr (with the reason in *error) when the object cannot be read.
    static std::shared_ptr<GoPro> fromJson(const QJsonObject& object, QString* error = nullptr);
};

using GoProRef = std::shared_ptr<GoPro>;
using GoProList = QList<GoProRef>;

inline GoProRef makeGoPro(QString serial, std::optional<QString> letter, std::optional<QString> path) {
    return std::make_shared<GoPro>(std::move(serial), std::move(letter), std::move(path));
}
