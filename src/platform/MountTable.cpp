#include "platform/MountTable.h"

#include "platform/VolumesFolder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// listmount/statmount came with Linux 6.8; Debian 12's headers predate them.
#ifndef __NR_statmount
#define __NR_statmount 457
#endif
#ifndef __NR_listmount
#define __NR_listmount 458
#endif

namespace {
constexpr quint64 kListRoot = ~0ULL; // LSMT_ROOT
constexpr quint64 kMountBasic = 0x2; // STATMOUNT_MNT_BASIC
constexpr quint32 kRequestSize = 24; // MNT_ID_REQ_SIZE_VER0

struct MountIdRequest {
    quint32 size = kRequestSize;
    quint32 spare = 0;
    quint64 mountId = 0;
    quint64 param = 0;
};

// The head of the kernel's struct statmount, up to the fields we read; the kernel fills what the buffer holds.
struct StatMount {
    quint32 size;
    quint32 spare1;
    quint64 mask;
    quint32 sbDevMajor;
    quint32 sbDevMinor;
    quint64 sbMagic;
    quint32 sbFlags;
    quint32 fsType;
    quint64 mountId;
    quint64 parentId;
    quint32 oldMountId;
    quint32 oldParentId;
};

// The mountinfo ID of the mount with this unique ID; nullopt when it is gone.
std::optional<int> oldIdOf(quint64 uniqueId) {
    alignas(8) std::array<char, 1024> buffer{};
    MountIdRequest request;
    request.mountId = uniqueId;
    request.param = kMountBasic;
    if (syscall(__NR_statmount, &request, buffer.data(), buffer.size(), 0) != 0)
        return std::nullopt;
    StatMount head;
    std::memcpy(&head, buffer.data(), sizeof head);
    if (!(head.mask & kMountBasic))
        return std::nullopt;
    return static_cast<int>(head.oldMountId);
}

// mountinfo writes space, tab, newline and backslash as \ooo.
QString decode(const char* begin, const char* end) {
    if (!memchr(begin, '\\', end - begin))
        return QString::fromUtf8(begin, end - begin);
    QByteArray out;
    out.reserve(end - begin);
    for (const char* p = begin; p < end; ++p) {
        if (*p == '\\' && end - p >= 4 && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
            p[3] <= '7') {
            out.append(static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0')));
            p += 3;
        } else {
            out.append(*p);
        }
    }
    return QString::fromUtf8(out);
}

// The few texts that repeat on most lines (file system types, sources, "/"), made once per reading.
class Texts {
public:
    const QString& get(const char* begin, const char* end) {
        if (end - begin == 1 && *begin == '/')
            return root_;
        const QByteArray key = QByteArray::fromRawData(begin, end - begin);
        const auto it = texts_.constFind(key);
        if (it != texts_.cend())
            return *it;
        return *texts_.insert(QByteArray(begin, end - begin), decode(begin, end));
    }
    // Whether the file system type is a virtual one, asked of libmount once per type.
    bool isPseudo(const char* begin, const char* end) {
        const QByteArray key = QByteArray::fromRawData(begin, end - begin);
        const auto it = pseudo_.constFind(key);
        if (it != pseudo_.cend())
            return *it;
        const QByteArray type(begin, end - begin);
        return *pseudo_.insert(type, mnt_fstype_is_pseudofs(type.constData()) == 1);
    }

private:
    const QString root_ = QStringLiteral("/");
    QHash<QByteArray, QString> texts_;
    QHash<QByteArray, bool> pseudo_;
};

bool under(QStringView path, QStringView folder) {
    return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == u'/');
}

// Splits off the next field of a mountinfo line.
bool nextField(const char*& p, const char* end, const char*& begin, const char*& fieldEnd) {
    if (p >= end)
        return false;
    begin = p;
    while (p < end && *p != ' ')
        ++p;
    fieldEnd = p;
    if (p < end)
        ++p;
    return true;
}

bool parseInt(const char* begin, const char* end, long long& value) {
    if (begin == end)
        return false;
    value = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

bool parseEntry(const char* p, const char* end, Texts& texts, MountEntry& e) {
    const char *b, *f;
    long long value = 0;
    if (!nextField(p, end, b, f) || !parseInt(b, f, value)) // mount ID
        return false;
    e.id = static_cast<int>(value);
    if (!nextField(p, end, b, f)) // parent ID
        return false;
    if (!nextField(p, end, b, f)) // major:minor
        return false;
    const char* colon = static_cast<const char*>(memchr(b, ':', f - b));
    long long major = 0, minor = 0;
    if (!colon || !parseInt(b, colon, major) || !parseInt(colon + 1, f, minor))
        return false;
    e.devno = makedev(major, minor);
    if (!nextField(p, end, b, f))
        return false;
    e.root = texts.get(b, f);
    if (!nextField(p, end, b, f))
        return false;
    e.target = decode(b, f);
    if (e.target.size() > 1 && e.target.endsWith(u'/'))
        e.target.chop(1);
    if (!nextField(p, end, b, f)) // mount options
        return false;
    do { // optional fields, up to the separator
        if (!nextField(p, end, b, f))
            return false;
    } while (!(f - b == 1 && *b == '-'));
    if (!nextField(p, end, b, f))
        return false;
    e.fsType = texts.get(b, f);
    e.pseudo = texts.isPseudo(b, f);
    if (!nextField(p, end, b, f))
        return false;
    e.source = texts.get(b, f);
    return e.target.startsWith(u'/');
}
} // namespace

bool MountEntry::sameMount(const MountEntry& other) const {
    if (id != other.id)
        return false;
    if (uniqueId != 0 && other.uniqueId != 0)
        return uniqueId == other.uniqueId;
    return source == other.source && fsType == other.fsType && root == other.root && devno == other.devno;
}

MountTable::MountTable(UniqueIds uniqueIds) : uniqueIds_(uniqueIds == UniqueIds::FromKernel) {}

QList<MountEntry> MountTable::parse(const QByteArray& mountinfo) {
    QList<MountEntry> entries;
    entries.reserve(mountinfo.size() / 100); // lines run to 100 bytes and more
    Texts texts;
    const QStringList folders = VolumesFolder::linuxFolders();
    const char* p = mountinfo.constData();
    const char* const end = p + mountinfo.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', end - p));
        if (!lineEnd)
            lineEnd = end;
        MountEntry e;
        if (parseEntry(p, lineEnd, texts, e)) {
            e.hidden = isHidden(e, folders);
            entries.append(std::move(e));
        }
        p = lineEnd + 1;
    }
    return entries;
}

std::optional<QList<MountEntry>> MountTable::read() {
    // Listed before and after the text: see addUniqueIds.
    QList<quint64> before, after;
    if (uniqueIds_ && !listMounts(before))
        uniqueIds_ = false;

    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    buffer_.resize(std::max<qsizetype>(buffer_.capacity(), 64 * 1024));
    qsizetype length = 0;
    for (;;) {
        if (length == buffer_.size())
            buffer_.resize(buffer_.size() * 2);
        const ssize_t n = ::read(fd, buffer_.data() + length, buffer_.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        length += n;
    }
    close(fd);
    buffer_.truncate(length);
    QList<MountEntry> entries = parse(buffer_);

    if (uniqueIds_ && listMounts(after))
        addUniqueIds(entries, std::move(before), std::move(after));
    else
        uniqueIds_ = false;
    return entries;
}

bool MountTable::listMounts(QList<quint64>& ids) {
    ids.resize(std::max<qsizetype>(oldIdOf_.size() + 64, 256));
    MountIdRequest request;
    request.mountId = kListRoot;
    qsizetype count = 0;
    for (;;) {
        const long n = syscall(__NR_listmount, &request, ids.data() + count, ids.size() - count, 0);
        if (n < 0)
            return false;
        count += n;
        if (count < ids.size())
            break;
        request.param = ids[count - 1]; // full: go on after the last one
        ids.resize(ids.size() * 2);
    }
    ids.resize(count);
    return true;
}

void MountTable::addUniqueIds(QList<MountEntry>& entries, QList<quint64> before, QList<quint64> after) {
    using Pair = std::pair<quint64, int>; // unique ID, mountinfo ID
    const auto byUnique = [](const Pair& p, quint64 unique) { return p.first < unique; };
    const auto find = [&](const QList<Pair>& pairs, quint64 unique) -> std::optional<int> {
        const auto it = std::lower_bound(pairs.cbegin(), pairs.cend(), unique, byUnique);
        return it != pairs.cend() && it->first == unique ? std::optional<int>(it->second) : std::nullopt;
    };
    // The mountinfo ID of each listed mount, asked of the kernel once per mount.
    const auto pairsOf = [&](QList<quint64> ids, const QList<Pair>& alsoKnown) {
        std::sort(ids.begin(), ids.end());
        QList<Pair> pairs;
        pairs.reserve(ids.size());
        for (const quint64 unique : std::as_const(ids)) {
            std::optional<int> old = find(oldIdOf_, unique);
            if (!old)
                old = find(alsoKnown, unique);
            if (!old)
                old = oldIdOf(unique); // nullopt when it is gone already
            if (old)
                pairs.append({unique, *old});
        }
        return pairs;
    };
    const QList<Pair> afterPairs = pairsOf(std::move(after), {});
    QList<Pair> beforePairs = pairsOf(std::move(before), afterPairs);
    oldIdOf_ = afterPairs;

    // A line goes with the mount that held its ID when the text began. Should that mount have been replaced while
    // the text was made, the replacement came after the monitor's wake was taken, so the next wake reads it again
    // and tells the two apart. An ID first taken meanwhile goes with its new holder.
    const auto byOld = [](QList<Pair> pairs) {
        std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.second < y.second; });
        return pairs;
    };
    const auto holder = [](const QList<Pair>& pairs, int id) -> quint64 {
        const auto it =
            std::lower_bound(pairs.cbegin(), pairs.cend(), id, [](const Pair& p, int old) { return p.second < old; });
        return it != pairs.cend() && it->second == id ? it->first : 0;
    };
    beforePairs = byOld(std::move(beforePairs));
    const QList<Pair> afterByOld = byOld(afterPairs);
    bool rootListed = false;
    for (MountEntry& e : entries) {
        e.uniqueId = holder(beforePairs, e.id);
        if (e.uniqueId == 0)
            e.uniqueId = holder(afterByOld, e.id);
        if (e.uniqueId != 0 && e.target == u"/")
            rootListed = true;
    }
    // Kernels between 6.8 and the whole-namespace listing list only the root's children: without the root itself
    // the listing is partial, and partial IDs would be worse than none.
    if (!rootListed) {
        uniqueIds_ = false;
        oldIdOf_.clear();
        for (MountEntry& e : entries)
            e.uniqueId = 0;
    }
}

bool MountTable::isHidden(const MountEntry& entry) {
    return isHidden(entry, VolumesFolder::linuxFolders());
}

bool MountTable::isHidden(const MountEntry& entry, const QStringList& volumesFolders) {
    const QStringView path = entry.target;
    if (path == u"/")
        return false;
    bool inVolumesFolder = false;
    for (const QString& folder : volumesFolders)
        if (path.size() > folder.size() && under(path, folder))
            inVolumesFolder = true;
    if (entry.pseudo && !inVolumesFolder)
        return true;
    if (path.contains(u"/."))
        return true;
    if (under(path, u"/run/media"))
        return false;
    static constexpr std::array<QStringView, 9> systemTrees = {u"/boot", u"/dev", u"/efi", u"/proc", u"/run",
                                                               u"/snap", u"/sys", u"/usr", u"/var"};
    for (const QStringView tree : systemTrees)
        if (under(path, tree))
            return true;
    return false;
}
