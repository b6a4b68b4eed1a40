/*
 * Converts a camera record to and from its JSON object. Writing leaves an absent letter or path
 * out instead of storing null; reading takes a missing member and a null one alike, so both load
 * as absent. Reading fails as a whole: the record is built only after the serial, the letter and
 * the path have passed their type checks.
 */
#include "model/GoPro.h"

#include <QJsonValue>

GoPro::GoPro(QString cameraSerial, std::optional<QString> cameraLetter, std::optional<QString> volumePath)
    : cameraSerial(std::move(cameraSerial)), cameraLetter(std::move(cameraLetter)), volumePath(std::move(volumePath)) {}

QJsonObject GoPro::toJson() const {
    QJsonObject object;
    object.insert(CodingKeys::cameraSerial, cameraSerial);
    if (cameraLetter)
        object.insert(CodingKeys::cameraLetter, *cameraLetter);
    if (volumePath)
        object.insert(CodingKeys::volumePath, *volumePath);
    return object;
}

namespace {

// Missing or null gives absent; a string gives the text; anything else is unreadable.
bool readOptional(const QJsonObject& object, const QString& key, std::optional<QString>& out, QString* error) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a string").arg(key);
        return false;
    }
    // An empty string counts as present: "" loads as an empty text, not as absent.
    out = value.toString();
    return true;
}

} // namespace

std::shared_ptr<GoPro> GoPro::fromJson(const QJsonObject& object, QString* error) {
    const QJsonValue serial = object.value(CodingKeys::cameraSerial);
    if (!serial.isString()) {
        if (error)
            *error = QStringLiteral("\"%1\" is missing or not a string").arg(CodingKeys::cameraSerial);
        return nullptr;
    }
    std::optional<QString> letter;
    std::optional<QString> path;
    // The || stops at the first failure, so *error names the letter when both optional members
    // have the wrong type.
    if (!readOptional(object, CodingKeys::cameraLetter, letter, error) ||
        !readOptional(object, CodingKeys::volumePath, path, error))
        return nullptr;
    return makeGoPro(serial.toString(), letter, path);
}
