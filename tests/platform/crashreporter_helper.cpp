// Installs the crash reporter into the folder given as the first argument, then dies the way the second says.
#include "platform/CrashReporter.h"

#include <QString>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {
// Deep enough to show a few frames of our own in the report.
[[gnu::noinline]] void writeThrough(volatile int* address, int depth) {
    if (depth > 0)
        writeThrough(address, depth - 1);
    else
        *address = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!CrashReporter::install(QString::fromLocal8Bit(argv[1]), QStringLiteral("9.8.7"), QStringLiteral("42")))
        return 3;
    if (std::strcmp(argv[2], "segv") == 0) {
        // Not null, so the undefined-behaviour checks of a sanitizer build let the fault happen.
        volatile std::uintptr_t address = 0x10;
        writeThrough(reinterpret_cast<volatile int*>(address), 3);
    } else if (std::strcmp(argv[2], "abort") == 0) {
        std::abort();
    }
    std::puts("still alive");
    return 0;
}
