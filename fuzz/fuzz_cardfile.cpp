// Feeds arbitrary bytes to the card-file reader, both parsed directly and read back from a real file.
#include "volumes/CardFile.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {
QString scratchFile() {
    char name[] = "/tmp/kestova-fuzz-cardfile-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    return QString::fromLocal8Bit(name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CardFile::Contents parsed = CardFile::parse(bytes);
    if (size > static_cast<size_t>(CardFile::maxSize))
        return 0; // the reader refuses these by design

    // The bounded reader must agree with the parser on every file it accepts.
    static const QString file = scratchFile();
    FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb");
    if (!out)
        std::abort();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    const CardFile::Contents read = CardFile::read(file);
    if (read.outcome != parsed.outcome || read.value != parsed.value)
        std::abort();
    return 0;
}
