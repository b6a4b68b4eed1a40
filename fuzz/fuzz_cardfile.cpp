// Feeds arbitrary bytes to the card-file reader, both parsed directly and read back from a real file.
#include "volumes/CardFile.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A scratch volume with its MISC folder under $TMPDIR (the CI step's work folder, which it removes); the card file
// is written anew for each input.
QString scratchVolume() {
    const char* tmp = std::getenv("TMPDIR");
    QByteArray name = QByteArray(tmp && *tmp ? tmp : "/tmp") + "/kestova-fuzz-cardfile-XXXXXX";
    if (!mkdtemp(name.data()))
        std::abort();
    const QString volume = QFile::decodeName(name);
    if (mkdir(QFile::encodeName(volume + QStringLiteral("/MISC")).constData(), 0700) != 0)
        std::abort();
    return volume;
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
