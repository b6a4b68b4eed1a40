#include "model/KnownCamerasRepository.h"

#include "model/Events.h"
#include "model/NotificationCenter.h"
#include "model/TextRules.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <algorithm>

namespace {

// Qt's reader drops a U+FEFF that begins a string written without escapes (it decodes such a string as one UTF-8
// run, and a leading byte-order mark there is skipped). Inside strings the raw character is spelt as its escape,
// which Qt keeps; the text means the same to any JSON reader, and nothing outside strings changes.
QByteArray withEscapedByteOrderMarks(const QByteArray& json) {
    static constexpr QByteArrayView mark("\xEF\xBB\xBF");
    if (!json.contains(mark))
        return json;
    QByteArray out;
    out.reserve(json.size() + 16);
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString && c == '\\' && i + 1 < json.size()) {
            out += c;
            out += json[++i];
            continue;
        }
        if (c == '"')
            inString = !inString;
        if (inString && QByteArrayView(json).sliced(i).startsWith(mark)) {
            out += "\\ufeff";
            i += mark.size() - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// A list this version cannot read (damaged, or written by a later version) would be replaced whole by the next
// save: its bytes are kept aside first, and the user is told where.
void keepUnreadableList(const QVariant& stored) {
    QByteArray bytes;
    if (stored.typeId() == QMetaType::QByteArray)
        bytes = stored.toByteArray();
    else if (stored.typeId() == QMetaType::QString)
        bytes = stored.toString().toUtf8();
    if (bytes.isEmpty())
        return;
    const std::optional<QString> where =
        UserDefaults::standard().keepAside(KnownCamerasRepository::cameraListKey, bytes);
    QTextStream err(stderr);
    if (where)
        err << "The stored camera list could not be read; it is kept unchanged in " << *where << Qt::endl;
    else
        err << "The stored camera list could not be read and could not be kept aside; the next change replaces it"
            << Qt::endl;
}

} // namespace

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
    const QJsonDocument document = QJsonDocument::fromJson(withEscapedByteOrderMarks(data), &error);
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
    std::optional<GoProList> cameras;
    if (stored.typeId() == QMetaType::QByteArray)
        cameras = decodeCameraList(stored.toByteArray());
    if (cameras)
        knownCameraList = *cameras;
    else if (stored.isValid())
        keepUnreadableList(stored);
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}

void KnownCamerasRepository::sortCameras(const SortDescriptor& descriptor) {
    if (descriptor.hasKey(QStringLiteral("serial")))
        descriptor.sort(knownCameraList, [](const GoProRef& c) -> const QString& { return c->cameraSerial; });
    else
        descriptor.sort(knownCameraList,
                        [](const GoProRef& c) -> const std::optional<QString>& { return c->cameraLetter; });
    NotificationCenter::defaultCenter().post(Events::knownCamerasChanged);
}
