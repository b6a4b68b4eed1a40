// The floor for a mount watcher: wake on /proc/self/mountinfo (POLLPRI), read the raw table, and read the card file
// of every mount point on a line that was not in the previous reading. Nothing else: no parsing beyond the mount
// point, no allocation per line. Prints "ready" once it watches.
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Keeps the mount table as an array of 64-bit line hashes, so telling a new line from an old one
// costs a binary search instead of a text comparison. main takes one silent scan as the baseline,
// then poll drives scan, which reads the whole table, looks each line's hash up in seen and
// finally makes next the new seen. The buffers are shared statics that only grow, so a table of
// steady size needs no further allocation.
static char* table;
static size_t tableSize;
static uint64_t *seen, *next;
static size_t seenCount, nextCount, hashCapacity;

static uint64_t hashLine(const char* p, size_t n) {
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)p[i]) * 1099511628211ULL;
    return h;
}

static int compare(const void* a, const void* b) {
    const uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
    // Compared rather than subtracted: a 64-bit difference cut down to int could lose its sign.
    return x < y ? -1 : x > y;
}

static size_t readTable(int fd) {
    size_t length = 0;
    // The descriptor stays open between scans, so without the rewind the next reading would start
    // at the end of the last one.
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        // Growing before the read keeps the requested size above zero; a request for zero bytes
        // would return 0 and pass for end of file.
        if (length == tableSize) {
            tableSize = tableSize ? tableSize * 2 : 1 << 16;
            table = realloc(table, tableSize);
        }
        const ssize_t n = read(fd, table + length, tableSize - length);
        if (n <= 0)
            return length;
        length += (size_t)n;
    }
}

// The fifth field, mountinfo's escapes undone.
static void mountPoint(const char* line, const char* end, char* out, size_t outSize) {
    const char* p = line;
    // Steps over four spaces: in "36 35 98:0 / /mnt/a rw" p ends on the slash of /mnt/a.
    for (int field = 0; field < 4 && p < end; ++field) {
        p = memchr(p, ' ', (size_t)(end - p));
        if (!p)
            return;
        ++p;
    }
    size_t o = 0;
    while (p < end && *p != ' ' && o + 1 < outSize) {
        // A backslash starts three octal digits: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (*p == '\\' && end - p >= 4) {
            out[o++] = (char)((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            p += 4;
        } else {
            out[o++] = *p++;
        }
    }
    out[o] = 0;
}

static void readCardFile(const char* mountPath) {
    char path[4200], bytes[4096];
    snprintf(path, sizeof path, "%s/MISC/Version.txt", mountPath);
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    close(fd);
}

static void scan(int fd, int report) {
    const size_t length = readTable(fd);
    nextCount = 0;
    for (const char* p = table; p < table + length;) {
        const char* end = memchr(p, '\n', (size_t)(table + length - p));
        if (!end)
            end = table + length;
        // Both arrays grow together because they trade places at the end of each scan and share
        // one capacity.
        if (nextCount == hashCapacity) {
            hashCapacity = hashCapacity ? hashCapacity * 2 : 1024;
            seen = realloc(seen, hashCapacity * sizeof *seen);
            next = realloc(next, hashCapacity * sizeof *next);
        }
        const uint64_t h = hashLine(p, (size_t)(end - p));
        next[nextCount++] = h;
        if (report && !bsearch(&h, seen, seenCount, sizeof h, compare)) {
            char target[4096];
            mountPoint(p, end, target, sizeof target);
            if (target[0])
                readCardFile(target);
        }
        p = end + 1;
    }
    // The next scan's bsearch needs seen in the order compare defines.
    qsort(next, nextCount, sizeof *next, compare);
    uint64_t* t = seen;
    seen = next;
    next = t;
    seenCount = nextCount;
}

int main(void) {
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror("mountinfo");
        return 1;
    }
    scan(fd, 0);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        struct pollfd p = {fd, POLLPRI, 0};
        if (poll(&p, 1, -1) > 0)
            scan(fd, 1);
    }
}
