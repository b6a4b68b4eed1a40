#include "platform/MountTable.h"

#include "platform/VolumePath.h"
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

// The few texts that repeat on most lines (file system types, sources, roots), made once per reading. A short list
// looked through from the last one found: neighbouring lines mostly share them, so no hashing is needed.
class Texts {
public:
    struct Text {
        QByteArray bytes;
        QString text;
        bool pseudo = false; // as a file system type: a virtual one (libmount's list)
    };
    const Text& get(const char* begin, const char* end) {
        const qsizetype n = end - begin;
        for (qsizetype k = 0; k < texts_.size(); ++k) {
            const qsizetype i = (last_ + k) % texts_.size();
            const Text& t = texts_[i];
            if (t.bytes.size() == n && std::memcmp(t.bytes.constData(), begin, n) == 0) {
                last_ = i;
                return t;
            }
        }
        if (texts_.size() == kMax) // an unusual table: forget the oldest
            texts_.removeFirst();
        Text t{QByteArray(begin, n), decode(begin, end), false};
        t.pseudo = mnt_fstype_is_pseudofs(t.bytes.constData()) == 1;
        texts_.append(std::move(t));
        last_ = texts_.size() - 1;
        return texts_.last();
    }

private:
    static constexpr qsizetype kMax = 64;
    QList<Text> texts_;
    qsizetype last_ = 0;
};

bool under(QStringView path, QStringView folder) {
    return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == u'/');
}

// Splits off the next field of a mountinfo line.
bool nextField(const char*& p, const char* end, const char*& begin, const char*& fieldEnd) {
    if (p >= end)
        return false;
    begin = p;
    const char* space = static_cast<const char*>(memchr(p, ' ', end - p));
    fieldEnd = space ? space : end;
    p = space ? space + 1 : end;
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
    e.root = texts.get(b, f).text;
    if (!nextField(p, end, b, f))
        return false;
    e.target = VolumePath::clean(decode(b, f));
    if (!nextField(p, end, b, f)) // mount options
        return false;
    do { // optional fields, up to the separator
        if (!nextField(p, end, b, f))
            return false;
    } while (!(f - b == 1 && *b == '-'));
    if (!nextField(p, end, b, f))
        return false;
    const Texts::Text& type = texts.get(b, f);
    e.fsType = type.text;
    e.pseudo = type.pseudo;
    if (!nextField(p, end, b, f))
        return false;
    e.source = texts.get(b, f).text;
    return e.target.startsWith(u'/');
}
} // namespace

bool MountEntry::sameMount(const MountEntry& other) const {
    if (id != other.id)
        return false;
    if (uniqueId != 0 && other.uniqueId != 0)
        return uniqueId == other.uniqueId;
    return source == other.source && fsType == other.fsType && root == other.root && sameDevice(other);
}

MountTable::MountTable(UniqueIds uniqueIds) : uniqueIds_(uniqueIds == UniqueIds::FromKernel) {}

QList<MountEntry> MountTable::parse(const QByteArray& mountinfo) {
    QList<MountEntry> entries;
    entries.reserve(mountinfo.size() / 64); // lines run to 100 bytes and more
    Texts texts;
    const QStringList folders = VolumesFolder::shared().folders();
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
    if (uniqueIds_ && !listMounts(before_))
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

    if (uniqueIds_ && listMounts(after_))
        addUniqueIds(entries);
    else
        uniqueIds_ = false;
    return entries;
}

bool MountTable::listMounts(std::vector<quint64>& ids) {
    ids.resize(std::max<size_t>(oldIdOf_.size() + 64, 256));
    MountIdRequest request;
    request.mountId = kListRoot;
    size_t count = 0;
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
    std::sort(ids.begin(), ids.end());
    return true;
}

void MountTable::addUniqueIds(QList<MountEntry>& entries) {
    using Pair = std::pair<quint64, int>; // unique ID, mountinfo ID
    // The mountinfo ID of each listed mount, asked of the kernel once per mount. The listings and the lists of
    // pairs are all in ascending unique IDs, so one walk along each finds what is known.
    const auto pairsOf = [this](const std::vector<quint64>& ids, const QList<Pair>& alsoKnown) {
        QList<Pair> pairs;
        pairs.reserve(qsizetype(ids.size()));
        auto cached = oldIdOf_.cbegin();
        auto also = alsoKnown.cbegin();
        for (const quint64 unique : ids) {
            while (cached != oldIdOf_.cend() && cached->first < unique)
                ++cached;
            while (also != alsoKnown.cend() && also->first < unique)
                ++also;
            std::optional<int> old;
            if (cached != oldIdOf_.cend() && cached->first == unique)
                old = cached->second;
            else if (also != alsoKnown.cend() && also->first == unique)
                old = also->second;
            else
                old = oldIdOf(unique); // nullopt when it is gone already
            if (old)
                pairs.append({unique, *old});
        }
        return pairs;
    };
    const QList<Pair> afterPairs = pairsOf(after_, {});
    QList<Pair> beforePairs = pairsOf(before_, afterPairs);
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
    return isHidden(entry, VolumesFolder::shared().folders());
}

bool MountTable::isHidden(const MountEntry& entry, const QStringList& volumesFolders) {
    const QStringView path = entry.target;
    if (path == u"/")
        return false;
    const qsizetype slash = path.indexOf(u'/', 1);
    const QStringView top = path.mid(1, slash < 0 ? -1 : slash - 1); // the first component
    bool inVolumesFolder = false;
    if (top == u"media" || top == u"run")
        for (const QString& folder : volumesFolders)
            if (path.size() > folder.size() && under(path, folder))
                inVolumesFolder = true;
    if (entry.pseudo && !inVolumesFolder)
        return true;
    if (path.contains(u"/."))
        return true;
    if (top == u"run")
        return !under(path, u"/run/media");
    static constexpr std::array<QStringView, 8> systemTrees = {u"boot", u"dev", u"efi", u"proc",
                                                               u"snap", u"sys", u"usr", u"var"};
    return std::find(systemTrees.cbegin(), systemTrees.cend(), top) != systemTrees.cend();
}
