/*
 * Writes a report when a fatal signal arrives and turns it back into readable text at a later
 * start. install() fills the static state, and onFatalSignal works from that state alone:
 * writeReport collects the stack addresses, collectModules matches them against the process's
 * mappings, and the packed result is written under a partial name and then renamed. Afterwards
 * pickUpReports lists what is in the folder, has readReport unpack each file and describe put it
 * into words, and moves the file aside. The handler shares its buffers with install(), so they
 * must be complete before the signal actions are set.
 */
#include "platform/CrashReporter.h"

#include "platform/CrashReporter.pb-c.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>

namespace {

// The position in this list is also the index into HandlerState::previous, so install() and
// uninstall() must walk it the same way.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr int kTextSize = 64;
constexpr int kNameSize = 128;
constexpr int kMaxModules = 24; // the program and the objects the frames fall in: far fewer than the frames
constexpr size_t kPathSize = 1024;
constexpr size_t kMaxBuildId = 64; // a GNU build id is 20 bytes (SHA-1) in practice
// Room for the longest accepted path plus the address range, permissions, offset, device and inode
// that come before it on a maps line.
constexpr size_t kLineSize = kPathSize + 128;
constexpr qint64 kMaxReportSize = 64 * 1024;

// Everything the handler touches, set up by install().
struct HandlerState {
    // The report is created and renamed relative to this descriptor, so a later change of working
    // directory does not matter. It is -1 while no folder is open.
    int folderFd = -1;
    char partialName[kNameSize] = {};
    char finalName[kNameSize] = {};
    char version[kTextSize] = {};
    char buildNumber[kTextSize] = {};
    void* frames[kMaxFrames] = {};
    // The addresses of frames as 64-bit numbers: anyAddressIn searches them and the packed report
    // points straight at them.
    uint64_t frameAddresses[kMaxFrames] = {};
    int frameCount = 0;
    uint64_t instructionAddress = 0;
    uintptr_t programHeaders = 0; // lies in the program's own first mapping
    Kestova__Module modules[kMaxModules] = {};
    // protobuf-c takes a repeated message as an array of pointers; these point into modules.
    Kestova__Module* moduleList[kMaxModules] = {};
    char modulePaths[kMaxModules][kPathSize] = {};
    uint8_t buildIds[kMaxModules][kMaxBuildId] = {};
    int moduleCount = 0;
    char mapsChunk[4096] = {};
    char line[kLineSize] = {};
    char currentPath[kPathSize] = {}; // of the object whose mappings are being read
    uint8_t packed[48 * 1024] = {};
    struct sigaction previous[sizeof kFatalSignals / sizeof kFatalSignals[0]] = {};
};
static_assert(sizeof HandlerState::packed <= kMaxReportSize, "every report written must be readable");
HandlerState state;
// At namespace scope, so that no first use inside the handler runs an initialiser.
const Kestova__Module blankModule = KESTOVA__MODULE__INIT;
alignas(16) char alternateStack[64 * 1024];
std::atomic<bool> installed{false};
// Once set, a further entry into onFatalSignal skips the report and goes straight to the default
// action. install() clears it.
volatile sig_atomic_t handling = 0;

// The limit of 63 counts UTF-8 bytes, not characters. The zeroed buffer therefore keeps a
// terminator, which the packer relies on to find the end of the text.
void copyText(char (&to)[kTextSize], const QString& from) {
    const QByteArray utf8 = from.toUtf8().left(kTextSize - 1);
    std::memset(to, 0, sizeof to);
    std::memcpy(to, utf8.constData(), static_cast<size_t>(utf8.size()));
}

// write() may take only part of the data, so the loop goes on from the first byte not yet taken.
// An interrupted call took nothing and is repeated with the same range.
void writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Async-signal-safe from here to the end of onFatalSignal: no allocation, no locks, no stdio.

uint64_t interruptedInstruction(const void* context) {
    if (!context)
        return 0;
    [[maybe_unused]] const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#else
    // Zero stands for an address that is not known on this processor.
    return 0;
#endif
}

// Leaves p on the first character that is not a lowercase hex digit and returns false when there
// was no digit at all. For "1f-" the value goes from 1 to 1 << 4 | 15 = 31 and p ends on the dash.
bool parseHex(const char*& p, uint64_t& value) {
    const char* const first = p;
    value = 0;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9')
            value = value << 4 | static_cast<uint64_t>(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            value = value << 4 | static_cast<uint64_t>(*p - 'a' + 10);
        else
            break;
    }
    return p != first;
}

// Stops at the terminator as well, so a line with too few fields ends in an empty path and is
// never read past its end.
void skipField(const char*& p) {
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path".
struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool readable = false;
    // Points into the line that was parsed, so it is good only until that buffer takes the next
    // line.
    const char* path = "";
};

// For "1000-3000 r-xp 2000 08:01 42 /opt/a b" this gives start 0x1000, end 0x3000, readable,
// offset 0x2000 and path "/opt/a b". The path is simply the rest of the line, so spaces inside it
// survive.
bool parseMapping(const char* line, Mapping& mapping) {
    const char* p = line;
    if (!parseHex(p, mapping.start) || *p++ != '-' || !parseHex(p, mapping.end) || *p++ != ' ')
        return false;
    mapping.readable = *p == 'r';
    skipField(p);
    if (!parseHex(p, mapping.offset))
        return false;
    skipField(p);
    skipField(p); // device
    skipField(p); // inode
    mapping.path = p;
    return true;
}

// The program headers count as an address of interest, so that the program gets its entry even
// when no frame falls in it. The end is exclusive, as in the maps file.
bool anyAddressIn(uint64_t start, uint64_t end) {
    const auto in = [&](uint64_t address) { return address >= start && address < end; };
    if (in(state.instructionAddress) || in(state.programHeaders))
        return true;
    for (int i = 0; i < state.frameCount; ++i)
        if (in(state.frameAddresses[i]))
            return true;
    return false;
}

// The alignment must be a power of two for the mask to work. With alignment 4, 5 becomes (5 + 3) &
// ~3 = 8, while 4 stays 4 and 0 stays 0.
uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// The object's load address and GNU build id, read from its ELF headers in memory. Only bytes inside the readable
// mapping [start, headerEnd) are touched; anything that does not fit leaves the start as the load address.
void describeObject(Kestova__Module& module, uint8_t* buildId, uint64_t start, uint64_t headerEnd) {
    module.load_address = start;
    // A mapping that is not readable comes in with headerEnd equal to start; its size is then 0
    // and the next check returns before memory is touched.
    const uint64_t size = headerEnd - start;
    if (size < sizeof(ElfW(Ehdr)))
        return;
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(start);
    const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    // The offset is compared with size before it is subtracted, so the difference cannot wrap.
    // Dividing the remaining room by the entry size bounds the count without a multiplication.
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ownClass ||
        header->e_phentsize != sizeof(ElfW(Phdr)) || header->e_phoff > size ||
        header->e_phnum > (size - header->e_phoff) / sizeof(ElfW(Phdr)))
        return;
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(start + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i) {
        // The segment mapped from the start of the file lies at the start of the mapping.
        if (segments[i].p_type == PT_LOAD && segments[i].p_offset == 0) {
            // The difference between where the object lies and where its file says it should. A
            // program linked at 0x400000 and mapped there gets 0; a library whose first segment
            // has address 0 gets start itself.
            module.load_address = start - segments[i].p_vaddr;
            break;
        }
    }
    for (int i = 0; i < header->e_phnum; ++i) {
        const ElfW(Phdr)& notes = segments[i];
        if (notes.p_type != PT_NOTE)
            continue;
        const uint64_t first = module.load_address + notes.p_vaddr;
        // The order matters: headerEnd - first is only meaningful once first is known to lie no
        // further than headerEnd.
        if (first < start || first > headerEnd || notes.p_filesz > headerEnd - first)
            continue;
        // Entries are padded to 8 bytes only where the segment says so; other values, 0 and 1
        // included, count as 4.
        const uint64_t alignment = notes.p_align == 8 ? 8 : 4;
        const uint64_t last = first + notes.p_filesz;
        // at never passes last, because the check below admits a note only when it fits whole; the
        // unsigned difference therefore cannot wrap.
        for (uint64_t at = first; last - at >= sizeof(ElfW(Nhdr));) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const uint64_t body = at + sizeof(ElfW(Nhdr));
            const uint64_t nameSize = roundUp(note->n_namesz, alignment);
            const uint64_t descSize = roundUp(note->n_descsz, alignment);
            // The name is taken off the remaining room before the description is compared, which
            // avoids adding two sizes read from memory.
            if (nameSize > last - body || descSize > last - body - nameSize)
                break;
            // The name length of 4 includes the terminator of "GNU", and the comparison covers it
            // too. With a 12-byte header, a 4-byte name and a 20-byte id, the id starts at offset
            // 16 and the next note at 36.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(reinterpret_cast<const char*>(body), "GNU", 4) == 0 && note->n_descsz <= kMaxBuildId) {
                std::memcpy(buildId, reinterpret_cast<const void*>(body + nameSize), note->n_descsz);
                module.build_id.len = note->n_descsz;
                module.build_id.data = buildId;
                return;
            }
            at = body + nameSize + descSize;
        }
    }
}

// The object whose mapping from file offset 0 was listed last: the following mappings of the same file are its.
struct CurrentObject {
    // False when the path was too long to keep, or when a file turned up whose mapping from offset
    // 0 was not the last one seen.
    bool valid = false;
    uint64_t start = 0;
    // Equal to start when the first mapping may not be read.
    uint64_t headerEnd = 0;
    // Index into state.modules, or -1 until one of the object's mappings is found to hold an
    // address of interest.
    int slot = -1;
};

// Relies on the maps being listed by rising address. Say a library has 0x1000-0x2000 at offset 0
// and 0x2000-0x3000 at offset 0x1000, with a frame in the second: the first line only fills
// current, the second takes a slot with start 0x1000 and end 0x3000, and later lines of that file
// move the end up.
void takeMapping(const char* line, CurrentObject& current) {
    Mapping mapping;
    if (!parseMapping(line, mapping) || mapping.path[0] != '/')
        return; // anonymous memory, [heap], [stack], [vdso]: no file to look names up in
    const size_t pathLength = strnlen(mapping.path, kPathSize);
    if (mapping.offset == 0) {
        // strnlen returns kPathSize when it finds no terminator in that range. Such an object is
        // marked invalid, since the copies below need room for pathLength + 1 bytes.
        current = {pathLength < kPathSize, mapping.start, mapping.readable ? mapping.end : mapping.start, -1};
        if (current.valid)
            std::memcpy(state.currentPath, mapping.path, pathLength + 1);
    } else if (!current.valid || std::strcmp(state.currentPath, mapping.path) != 0) {
        current.valid = false;
    }
    if (!current.valid)
        return;
    if (current.slot >= 0) {
        state.modules[current.slot].end = mapping.end;
        return;
    }
    // When the table is full, further objects are left out; those already in it can still grow
    // above.
    if (state.moduleCount == kMaxModules || !anyAddressIn(mapping.start, mapping.end))
        return;
    const int slot = state.moduleCount++;
    Kestova__Module& module = state.modules[slot];
    module = blankModule;
    std::memcpy(state.modulePaths[slot], state.currentPath, pathLength + 1);
    module.path = state.modulePaths[slot];
    // The object's first mapping, not the one that matched: the headers are there, and the range
    // must cover the whole object.
    module.start = current.start;
    module.end = mapping.end;
    describeObject(module, state.buildIds[slot], current.start, current.headerEnd);
    current.slot = slot;
}

// Reads the kernel's list of mappings (plain reads, unlike dl_iterate_phdr, which takes the loader's lock) and keeps
// the objects that the program, the frames and the interrupted instruction fall in.
void collectModules() {
    state.moduleCount = 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    CurrentObject current;
    // A line may be split between two reads, so the characters gathered so far and the flag are
    // kept across chunks.
    size_t used = 0;
    bool tooLong = false;
    for (;;) {
        const ssize_t n = ::read(fd, state.mapsChunk, sizeof state.mapsChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = state.mapsChunk[i];
            if (c != '\n') {
                // One byte stays free for the terminator. A line that does not fit is dropped
                // whole at its newline, as a cut path would name a different file.
                if (used < sizeof state.line - 1)
                    state.line[used++] = c;
                else
                    tooLong = true;
                continue;
            }
            state.line[used] = '\0';
            if (!tooLong)
                takeMapping(state.line, current);
            used = 0;
            tooLong = false;
        }
    }
    ::close(fd);
    // Puts the program first, as readers of the report expect; it is the module that holds the
    // program headers. Entries can be swapped freely because their path and build id pointers lead
    // to buffers that do not move.
    for (int i = 1; i < state.moduleCount; ++i) {
        const Kestova__Module& module = state.modules[i];
        if (state.programHeaders >= module.start && state.programHeaders < module.end) {
            std::swap(state.modules[0], state.modules[i]);
            break;
        }
    }
    for (int i = 0; i < state.moduleCount; ++i)
        state.moduleList[i] = &state.modules[i];
}

void writeReport(int signal, const siginfo_t* info, const void* context) {
    // The first entries are the handler's own frames, so the place of the crash is taken
    // separately from the signal context.
    const int frameCount = backtrace(state.frames, kMaxFrames);
    state.frameCount = frameCount > 0 ? frameCount : 0;
    for (int i = 0; i < state.frameCount; ++i)
        state.frameAddresses[i] = reinterpret_cast<uintptr_t>(state.frames[i]);
    state.instructionAddress = interruptedInstruction(context);
    // Must follow the frames and the instruction address, since these decide which objects are
    // kept.
    collectModules();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);

    Kestova__CrashReport report = KESTOVA__CRASH_REPORT__INIT;
    report.signal = signal;
    report.signal_code = info ? info->si_code : 0;
    // Only a fault the kernel raised has an address; for a sent signal the field holds the sender.
    if (info && info->si_code > 0 && signal != SIGABRT)
        report.fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
    report.n_frames = static_cast<size_t>(state.frameCount);
    report.frames = state.frameAddresses;
    report.instruction_address = state.instructionAddress;
    report.n_modules = static_cast<size_t>(state.moduleCount);
    report.modules = state.moduleList;
    report.version = state.version;
    report.build_number = state.buildNumber;
    report.time_seconds = now.tv_sec;
    report.time_nanoseconds = static_cast<int32_t>(now.tv_nsec);
    report.process_id = getpid();
    // The pack call does not check the size of its buffer, so the report is measured first and
    // given up if too large.
    if (kestova__crash_report__get_packed_size(&report) > sizeof state.packed)
        return;
    const size_t size = kestova__crash_report__pack(&report, state.packed);

    // Mode 0600 lets only the owning user read the report.
    const int fd = ::openat(state.folderFd, state.partialName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, state.packed, size);
    ::fsync(fd);
    ::close(fd);
    // Only a complete report carries the final name.
    ::renameat(state.folderFd, state.partialName, state.folderFd, state.finalName);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    if (!handling) {
        handling = 1;
        writeReport(signal, info, context);
    }
    // Default action: the signal stays blocked until we return, then ends the process as it would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

QString signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// Numbers go in front, so the suffix is kept: when "a.kcr" is taken the next tries are "1-a.kcr"
// and "2-a.kcr".
QString uniqueTarget(const QDir& folder, const QString& name) {
    QString target = folder.filePath(name);
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder.filePath(QStringLiteral("%1-%2").arg(n).arg(name));
    return target;
}

} // namespace

// Starts by undoing an earlier installation, so a false return leaves no handler of this class
// active.
bool CrashReporter::install(const QString& folder, const QString& version, const QString& buildNumber) {
    uninstall();
    if (!QDir().mkpath(folder))
        return false;
    state.folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folderFd < 0)
        return false;

    // The name is fixed now, not at the crash, because formatting it allocates. Time and process
    // id keep runs apart.
    const QString base = QStringLiteral("crash-%1-%2")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")))
                             .arg(getpid());
    const QByteArray finalName = QFile::encodeName(base + reportSuffix);
    const QByteArray partialName = QFile::encodeName(base + QStringLiteral(".partial"));
    std::memset(state.finalName, 0, sizeof state.finalName);
    std::memset(state.partialName, 0, sizeof state.partialName);
    // The longer name has at most 6 + 18 + 1 + 10 + 8 = 43 bytes, well within the zeroed buffer.
    std::memcpy(state.finalName, finalName.constData(), static_cast<size_t>(finalName.size()));
    std::memcpy(state.partialName, partialName.constData(), static_cast<size_t>(partialName.size()));
    copyText(state.version, version);
    copyText(state.buildNumber, buildNumber);

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    backtrace(state.frames, kMaxFrames);
    // The kernel's own record of where the program's headers lie; it later tells the program from
    // its libraries.
    state.programHeaders = getauxval(AT_PHDR);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr); // a stack overflow still gets its report

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Blocks all the fatal signals while one is being handled, not just the one that arrived.
    for (int s : kFatalSignals)
        sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &action, &state.previous[i]);
    handling = 0;
    installed = true;
    return true;
}

// The former actions are put back before the folder is closed, so a later signal does not reach a
// handler without its descriptor. The exchange makes a second call harmless.
void CrashReporter::uninstall() {
    if (installed.exchange(false)) {
        for (size_t i = 0; i < std::size(kFatalSignals); ++i)
            ::sigaction(kFatalSignals[i], &state.previous[i], nullptr);
    }
    if (state.folderFd >= 0) {
        ::close(state.folderFd);
        state.folderFd = -1;
    }
}

// Returns nullopt when the file cannot be opened, is larger than the limit or does not unpack.
// Texts and build ids are copied into the Report, so nothing in it refers to the unpacked message
// after that is freed.
std::optional<CrashReporter::Report> CrashReporter::readReport(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxReportSize)
        return std::nullopt;
    const QByteArray bytes = in.read(kMaxReportSize);
    Kestova__CrashReport* unpacked = kestova__crash_report__unpack(nullptr, static_cast<size_t>(bytes.size()),
                                                                   reinterpret_cast<const uint8_t*>(bytes.constData()));
    if (!unpacked)
        return std::nullopt;
    Report report;
    report.signal = unpacked->signal;
    report.signalCode = unpacked->signal_code;
    report.faultAddress = unpacked->fault_address;
    for (size_t i = 0; i < unpacked->n_frames; ++i)
        report.frames.append(unpacked->frames[i]);
    report.instructionAddress = unpacked->instruction_address;
    for (size_t i = 0; i < unpacked->n_modules; ++i) {
        const Kestova__Module& m = *unpacked->modules[i];
        report.modules.append(
            {QFile::decodeName(m.path), m.start, m.end, m.load_address,
             QByteArray(reinterpret_cast<const char*>(m.build_id.data), static_cast<qsizetype>(m.build_id.len))});
    }
    report.version = QString::fromUtf8(unpacked->version);
    report.buildNumber = QString::fromUtf8(unpacked->build_number);
    // The division drops the part below a millisecond: 123456789 ns becomes 123 ms.
    report.time =
        QDateTime::fromSecsSinceEpoch(unpacked->time_seconds, Qt::UTC).addMSecs(unpacked->time_nanoseconds / 1000000);
    report.processId = unpacked->process_id;
    kestova__crash_report__free_unpacked(unpacked, nullptr);
    return report;
}

// The fault address is printed in hexadecimal, so 4096 reads 0x1000; a report without one shows
// 0x0.
QString CrashReporter::describe(const Report& report) {
    return QStringLiteral("crashed with %1 at 0x%2 (version %3 (%4), process %5, %6, %7 stack frames)")
        .arg(signalName(report.signal))
        .arg(report.faultAddress, 0, 16)
        .arg(report.version, report.buildNumber)
        .arg(report.processId)
        .arg(report.time.toString(Qt::ISODateWithMs))
        .arg(report.frames.size());
}

QStringList CrashReporter::pickUpReports(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Names begin with the UTC time, so sorting by name puts older reports of the same kind first.
    // Partial files are included, and subfolders are not searched, which keeps reports already
    // moved out of the list.
    const QStringList left =
        dir.entryList({QStringLiteral("*") + reportSuffix, QStringLiteral("*.partial")}, QDir::Files, QDir::Name);
    if (left.isEmpty())
        return {};
    dir.mkpath(reportedFolderName);
    const QDir reported(dir.filePath(reportedFolderName));
    QStringList descriptions;
    for (const QString& name : left) {
        const QString file = dir.filePath(name);
        // Read before the move, while the file is still under its old path. A file that cannot be
        // read is moved and mentioned as well.
        const std::optional<Report> report = readReport(file);
        const QString target = uniqueTarget(reported, name);
        QFile::rename(file, target);
        const QString line =
            QStringLiteral("Kestova %1; report kept in %2")
                .arg(report ? describe(*report) : QStringLiteral("left an unreadable crash report"), target);
        QTextStream(stderr) << line << Qt::endl;
        descriptions.append(line);
    }
    return descriptions;
}
