// Feeds arbitrary bytes to the stored camera-list reader; whatever it accepts must encode and decode to the same.
#include "model/KnownCamerasRepository.h"

#include <cstdint>
#include <cstdlib>

// Decodes, encodes and decodes again, and aborts if the second list is refused or differs in
// length or, position by position, in a camera's serial, letter or volume path. Input refused by
// the first decode ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fromRawData copies nothing, so bytes must not outlive data.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<GoProList> cameras = KnownCamerasRepository::decodeCameraList(bytes);
    if (!cameras)
        return 0;
    const QByteArray encoded = KnownCamerasRepository::encodeCameraList(*cameras);
    const std::optional<GoProList> again = KnownCamerasRepository::decodeCameraList(encoded);
    // Equal sizes are settled first because the loop indexes both lists with one i.
    if (!again || again->size() != cameras->size())
        std::abort();
    for (qsizetype i = 0; i < cameras->size(); ++i) {
        const GoPro& a = *(*cameras)[i];
        const GoPro& b = *(*again)[i];
        if (a.cameraSerial != b.cameraSerial || a.cameraLetter != b.cameraLetter || a.volumePath != b.volumePath)
            std::abort();
    }
    return 0;
}
