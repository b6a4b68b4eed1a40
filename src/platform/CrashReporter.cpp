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
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr int kTextSize = 64;
constexpr int kNameSize = 128;
constexpr qint64 kMaxReportSize = 64 * 1024;

// Everything the handler touches, set up by install().
struct HandlerState {
    int folderFd = -1;
    char partialName[kNameSize] = {};
    char finalName[kNameSize] = {};
    char version[kTextSize] = {};
    char buildNumber[kTextSize] = {};
    void* frames[kMaxFrames] = {};
    uint64_t frameAddresses[kMaxFrames] = {};
    uint8_t packed[4096] = {};
    struct sigaction previous[sizeof kFatalSignals / sizeof kFatalSignals[0]] = {};
};
HandlerState state;
alignas(16) char alternateStack[64 * 1024];
std::atomic<bool> installed{false};
volatile sig_atomic_t handling = 0;

void copyText(char (&to)[kTextSize], const QString& from) {
    const QByteArray utf8 = from.toUtf8().left(kTextSize - 1);
    std::memset(to, 0, sizeof to);
    std::memcpy(to, utf8.constData(), static_cast<size_t>(utf8.size()));
}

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
void writeReport(int signal, const siginfo_t* info) {
    const int frameCount = backtrace(state.frames, kMaxFrames);
    for (int i = 0; i < frameCount; ++i)
        state.frameAddresses[i] = reinterpret_cast<uintptr_t>(state.frames[i]);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);

    Kestova__CrashReport report = KESTOVA__CRASH_REPORT__INIT;
    report.signal = signal;
    report.signal_code = info ? info->si_code : 0;
    // Only a fault the kernel raised has an address; for a sent signal the field holds the sender.
    if (info && info->si_code > 0 && signal != SIGABRT)
        report.fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
    report.n_frames = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    report.frames = state.frameAddresses;
    report.version = state.version;
    report.build_number = state.buildNumber;
    report.time_seconds = now.tv_sec;
    report.time_nanoseconds = static_cast<int32_t>(now.tv_nsec);
    report.process_id = getpid();
    if (kestova__crash_report__get_packed_size(&report) > sizeof state.packed)
        return;
    const size_t size = kestova__crash_report__pack(&report, state.packed);

    const int fd = ::openat(state.folderFd, state.partialName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, state.packed, size);
    ::fsync(fd);
    ::close(fd);
    // Only a complete report carries the final name.
    ::renameat(state.folderFd, state.partialName, state.folderFd, state.finalName);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    if (!handling) {
        handling = 1;
        writeReport(signal, info);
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

QString uniqueTarget(const QDir& folder, const QString& name) {
    QString target = folder.filePath(name);
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = folder.filePath(QStringLiteral("%1-%2").arg(n).arg(name));
    return target;
}

} // namespace

bool CrashReporter::install(const QString& folder, const QString& version, const QString& buildNumber) {
    uninstall();
    if (!QDir().mkpath(folder))
        return false;
    state.folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folderFd < 0)
        return false;

    const QString base = QStringLiteral("crash-%1-%2")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")))
                             .arg(getpid());
    const QByteArray finalName = QFile::encodeName(base + reportSuffix);
    const QByteArray partialName = QFile::encodeName(base + QStringLiteral(".partial"));
    std::memset(state.finalName, 0, sizeof state.finalName);
    std::memset(state.partialName, 0, sizeof state.partialName);
    std::memcpy(state.finalName, finalName.constData(), static_cast<size_t>(finalName.size()));
    std::memcpy(state.partialName, partialName.constData(), static_cast<size_t>(partialName.size()));
    copyText(state.version, version);
    copyText(state.buildNumber, buildNumber);

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    backtrace(state.frames, kMaxFrames);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr); // a stack overflow still gets its report

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kFatalSignals)
        sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        ::sigaction(kFatalSignals[i], &action, &state.previous[i]);
    handling = 0;
    installed = true;
    return true;
}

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
    report.version = QString::fromUtf8(unpacked->version);
    report.buildNumber = QString::fromUtf8(unpacked->build_number);
    report.time =
        QDateTime::fromSecsSinceEpoch(unpacked->time_seconds, Qt::UTC).addMSecs(unpacked->time_nanoseconds / 1000000);
    report.processId = unpacked->process_id;
    kestova__crash_report__free_unpacked(unpacked, nullptr);
    return report;
}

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
    const QStringList left =
        dir.entryList({QStringLiteral("*") + reportSuffix, QStringLiteral("*.partial")}, QDir::Files, QDir::Name);
    if (left.isEmpty())
        return {};
    dir.mkpath(reportedFolderName);
    const QDir reported(dir.filePath(reportedFolderName));
    QStringList descriptions;
    for (const QString& name : left) {
        const QString file = dir.filePath(name);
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
