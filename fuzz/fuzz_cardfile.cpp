// Feeds arbitrary bytes to the card-file reader, both parsed directly and read back from a real file.
#include "volumes/CardFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// A scratch volume with its MISC folder under the temporary folder (TMPDIR: the CI step's work folder); the card file
// is written anew for each input.
QString scratchVolume() {
    static QTemporaryDir volume(QDir::tempPath() + QStringLiteral("/kestova-fuzz-cardfile-XXXXXX"));
    if (!volume.isValid() || !QDir(volume.path()).mkdir(QStringLiteral("MISC")))
        std::abort();
    return volume.path();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CardFile::Contents parsed = CardFile::parse(bytes);
    if (size > static_cast<size_t>(CardFile::maxSize))
        return 0; // the reader refuses these by design

    // The bounded reader must agree with the parser on every file it accepts.
    static const QString volume = scratchVolume();
    static const QByteArray file = QFile::encodeName(volume + QLatin1Char('/') + CardFile::relativePath);
    FILE* out = std::fopen(file.constData(), "wb");
    if (!out)
        std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    const CardFile::Contents read = CardFile::read(volume);
    if (read.outcome != parsed.outcome || read.value != parsed.value)
        std::abort();
    return 0;
}
