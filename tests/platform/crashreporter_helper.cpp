// Installs the crash reporter into the folder given as the first argument, then dies the way the second says.
#include "platform/CrashReporter.h"

#include <QString>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#if !defined(__SANITIZE_ADDRESS__)
// "watch-malloc": any allocation while a fatal signal is blocked (that is, inside the crash handler) ends the
// process with status 99 instead of the crash.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
namespace {
volatile bool watchMalloc = false;
void checkNotInHandler() {
    if (!watchMalloc)
        return;
    sigset_t current;
    sigprocmask(SIG_BLOCK, nullptr, &current);
    if (sigismember(&current, SIGSEGV)) {
        const char message[] = "allocation inside the crash handler\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
        _exit(99);
    }
}
} // namespace
extern "C" void* malloc(size_t size) {
    checkNotInHandler();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    checkNotInHandler();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    checkNotInHandler();
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) {
    checkNotInHandler();
    __libc_free(p);
}
#define KESTOVA_CAN_WATCH_MALLOC 1
#endif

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
#ifdef KESTOVA_CAN_WATCH_MALLOC
    watchMalloc = std::strcmp(argv[2], "watch-malloc") == 0;
#endif
    if (std::strcmp(argv[2], "segv") == 0 || std::strcmp(argv[2], "watch-malloc") == 0) {
        // Not null, so the undefined-behaviour checks of a sanitizer build let the fault happen.
        volatile std::uintptr_t address = 0x10;
        writeThrough(reinterpret_cast<volatile int*>(address), 3);
    } else if (std::strcmp(argv[2], "abort") == 0) {
        std::abort();
    }
    std::puts("still alive");
    return 0;
}
