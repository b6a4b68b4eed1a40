// Mounts camera cards and times how long each watcher process takes to read their card files. Each card is a tmpfs
// made ready in a hidden stage folder and moved into the volumes folder in one mount(2) call; who read the card file
// and when is seen through fanotify, which names the reading process.
//
//   mount_bench pad FOLDER COUNT                     COUNT bind mounts in FOLDER (a tmpfs), to grow the table
//   mount_bench latency STAGE VOLUMES COUNT PID...   one card at a time; a line per card: per PID the microseconds
//                                                    from mount(2) to its read (-1: none within 5 s)
//   mount_bench burst STAGE VOLUMES COUNT PID...     COUNT cards at once; one line: per PID the microseconds from
//                                                    the first mount(2) to its read of the last card (-1: not all)
//   mount_bench cycles STAGE VOLUMES COUNT PID       mount, read by PID, unmount, COUNT times
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define MAX_PIDS 8
#define WAIT_US 5000000.0

static int fan = -1;
static int npids;
static int pids[MAX_PIDS];
static int counts[MAX_PIDS];
static double lastRead[MAX_PIDS];

static double nowUs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static void die(const char* what) {
    perror(what);
    exit(1);
}

static void openFanotify(void) {
    // File handles instead of descriptors when the kernel can: the reads are not held up by our opening the file.
    fan = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_FID, O_RDONLY);
    if (fan < 0)
        fan = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
    if (fan < 0)
        die("fanotify_init");
}

// Takes in what fanotify has; returns once something came or the deadline passed.
static void drain(double deadline) {
    const double left = deadline - nowUs();
    struct pollfd p = {fan, POLLIN, 0};
    if (poll(&p, 1, left > 0 ? (int)(left / 1000) + 1 : 0) <= 0)
        return;
    char buffer[8192] __attribute__((aligned(8)));
    for (;;) {
        const ssize_t n = read(fan, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const double t = nowUs();
        struct fanotify_event_metadata* m = (struct fanotify_event_metadata*)buffer;
        for (ssize_t len = n; FAN_EVENT_OK(m, len); m = FAN_EVENT_NEXT(m, len)) {
            if (m->fd >= 0)
                close(m->fd);
            for (int k = 0; k < npids; ++k)
                if (m->pid == pids[k]) {
                    ++counts[k];
                    lastRead[k] = t;
                }
        }
    }
}

static int allRead(int wanted) {
    for (int k = 0; k < npids; ++k)
        if (counts[k] < wanted)
            return 0;
    return 1;
}

static void resetCounts(void) {
    memset(counts, 0, sizeof counts);
}

// A card in the stage folder, its card file watched: stage receives its mount point.
static void makeCard(const char* stageRoot, int i, char* stage, size_t size) {
    char path[600];
    snprintf(stage, size, "%s/card%d", stageRoot, i);
    mkdir(stage, 0755);
    if (mount("card", stage, "tmpfs", 0, "size=64k") != 0)
        die("mount tmpfs");
    snprintf(path, sizeof path, "%s/MISC", stage);
    mkdir(path, 0755);
    snprintf(path, sizeof path, "%s/MISC/Version.txt", stage);
    FILE* f = fopen(path, "w");
    if (!f)
        die("card file");
    fprintf(f, "{\"camera serial number\":\"BENCH%04d\",\"firmware version\":\"HD9.01.01.60.00\"}", i % 100);
    fclose(f);
    if (fanotify_mark(fan, FAN_MARK_ADD, FAN_CLOSE_NOWRITE, AT_FDCWD, path) != 0)
        die("fanotify_mark");
}

static void target(const char* volumes, const char* name, int i, char* out, size_t size) {
    snprintf(out, size, "%s/%s_%d", volumes, name, i);
    mkdir(out, 0755);
}

static void moveIn(const char* stage, const char* to) {
    if (mount(stage, to, NULL, MS_MOVE, NULL) != 0)
        die("mount --move");
}

static void takeOut(const char* stage, const char* at) {
    if (umount2(at, MNT_DETACH) != 0)
        die("umount");
    rmdir(at);
    rmdir(stage);
}

static void pad(const char* folder, int count) {
    char src[600], to[600];
    snprintf(src, sizeof src, "%s/src", folder);
    mkdir(src, 0755);
    for (int i = 0; i < count; ++i) {
        snprintf(to, sizeof to, "%s/p%d", folder, i);
        if (mkdir(to, 0755) != 0 && errno == EEXIST)
            continue; // already there from a smaller size
        if (mount(src, to, NULL, MS_BIND, NULL) != 0)
            die("mount --bind");
    }
}

int main(int argc, char** argv) {
    if (argc == 4 && !strcmp(argv[1], "pad")) {
        pad(argv[2], atoi(argv[3]));
        return 0;
    }
    if (argc < 6) {
        fprintf(stderr, "usage: see the top of mount_bench.c\n");
        return 2;
    }
    const char* mode = argv[1];
    const char* stageRoot = argv[2];
    const char* volumes = argv[3];
    const int count = atoi(argv[4]);
    const int cycles = !strcmp(mode, "cycles");
    npids = cycles ? 1 : argc - 5;
    if (npids > MAX_PIDS)
        return 2;
    for (int k = 0; k < npids; ++k)
        pids[k] = atoi(argv[5 + k]);
    openFanotify();
    char stage[512], at[512];

    if (!strcmp(mode, "latency") || cycles) {
        for (int i = 0; i < count; ++i) {
            makeCard(stageRoot, i, stage, sizeof stage);
            target(volumes, cycles ? "CYCLE" : "BENCH", cycles ? 0 : i, at, sizeof at);
            resetCounts();
            const double t0 = nowUs();
            moveIn(stage, at);
            const double deadline = t0 + WAIT_US;
            while (!allRead(1) && nowUs() < deadline)
                drain(deadline);
            if (!cycles) {
                for (int k = 0; k < npids; ++k)
                    printf("%s%.1f", k ? " " : "", counts[k] ? lastRead[k] - t0 : -1.0);
                printf("\n");
                fflush(stdout);
                usleep(20000); // the watchers are done with this card
            } else if (!counts[0]) {
                fprintf(stderr, "cycle %d: not read within 5 s\n", i);
                return 1;
            }
            takeOut(stage, at);
            if (!cycles)
                usleep(20000);
        }
        return 0;
    }

    if (!strcmp(mode, "burst")) {
        char (*stages)[512] = calloc((size_t)count, sizeof *stages);
        char (*ats)[512] = calloc((size_t)count, sizeof *ats);
        for (int i = 0; i < count; ++i) {
            makeCard(stageRoot, i, stages[i], sizeof stages[i]);
            target(volumes, "BURST", i, ats[i], sizeof ats[i]);
        }
        resetCounts();
        const double t0 = nowUs();
        for (int i = 0; i < count; ++i)
            moveIn(stages[i], ats[i]);
        const double deadline = t0 + 60e6;
        while (!allRead(count) && nowUs() < deadline)
            drain(deadline);
        for (int k = 0; k < npids; ++k)
            printf("%s%.1f", k ? " " : "", counts[k] >= count ? lastRead[k] - t0 : -1.0);
        printf("\n");
        fflush(stdout);
        usleep(100000);
        for (int i = 0; i < count; ++i)
            takeOut(stages[i], ats[i]);
        return 0;
    }
    fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
}
