#include "model/KnownCamerasRepository.h"

#include "model/Events.h"
#include "model/NotificationCenter.h"
#include "model/TextRules.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

void KnownCamerasRepository::addCamera(const GoProRef& camera) {
    knownCameraList.append(camera);
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}

void KnownCamerasRepository::removeCameras(const GoProList& cameras) {
    for (auto given = cameras.crbegin(); given != cameras.crend(); ++given) {
        const QString serial = (*given)->cameraSerial;
        // Remove one at a time and announce each at once: subscribers see the list without it.
        for (qsizetype i = 0; i < knownCameraList.size();) {
            if (TextRules::equal(knownCameraList[i]->cameraSerial, serial)) {
                const QString removed = knownCameraList[i]->cameraSerial;
                knownCameraList.removeAt(i);
                NotificationCenter::defaultCenter().post(Events::knownCameraRemoved,
                                                         QVariantMap{{Events::serialKey, removed}});
            } else {
                ++i;
            }
        }
    }
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}

QByteArray KnownCamerasRepository::encodeCameraList(const GoProList& cameras) {
    QJsonArray array;
    for (const GoProRef& camera : cameras)
        array.append(camera->toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<GoProList> KnownCamerasRepository::decodeCameraList(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    GoProList cameras;
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        GoProRef camera = GoPro::fromJson(element.toObject());
        if (!camera)
            return std::nullopt; // no element of a partly readable array is taken
        cameras.append(camera);
    }
    return cameras;
}

void KnownCamerasRepository::saveCameras() {
    // Encoding cannot fail for any record: every value is text.
    UserDefaults::standard().setObject(encodeCameraList(knownCameraList), cameraListKey);
}

void KnownCamerasRepository::loadCameras() {
    const QVariant stored = UserDefaults::standard().objectForKey(cameraListKey);
    if (stored.typeId() == QMetaType::QByteArray) {
        if (std::optional<GoProList> cameras = decodeCameraList(stored.toByteArray()))
            knownCameraList = *cameras;
    }
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}

void KnownCamerasRepository::sortCameras(const SortDescriptor& descriptor) {
    const bool bySerial = descriptor.key && TextRules::equal(*descriptor.key, QStringLiteral("serial"));
    const bool ascending = descriptor.ascending;
    std::stable_sort(knownCameraList.begin(), knownCameraList.end(), [&](const GoProRef& a, const GoProRef& b) {
        if (bySerial)
            return ascending ? TextRules::less(a->cameraSerial, b->cameraSerial)
                             : TextRules::less(b->cameraSerial, a->cameraSerial);
        return ascending ? TextRules::less(a->cameraLetter, b->cameraLetter)
                         : TextRules::less(b->cameraLetter, a->cameraLetter);
    });
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}
