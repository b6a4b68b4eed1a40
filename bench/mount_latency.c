// Mounts camera cards one at a time and measures how long Kestova takes to read each card file after mount(2).
// Each card is a tmpfs prepared in a hidden folder and moved into the volumes folder in one mount(2) call; the
// moment Kestova has read the card file is seen through inotify (IN_CLOSE_NOWRITE on MISC/Version.txt).
// Usage: mount_latency <stage folder> <volumes folder> <count>; prints one latency in microseconds per line.
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static void die(const char* what) {
    perror(what);
    exit(1);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s STAGE VOLUMES COUNT\n", argv[0]);
        return 2;
    }
    const char* stageRoot = argv[1];
    const char* volumes = argv[2];
    const int count = atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        char stage[512], misc[600], file[700], target[512];
        snprintf(stage, sizeof stage, "%s/card%d", stageRoot, i);
        snprintf(target, sizeof target, "%s/BENCH_%d", volumes, i);
        mkdir(stage, 0755);
        mkdir(target, 0755);
        if (mount("card", stage, "tmpfs", 0, "size=64k") != 0)
            die("mount tmpfs");
        snprintf(misc, sizeof misc, "%s/MISC", stage);
        mkdir(misc, 0755);
        snprintf(file, sizeof file, "%s/Version.txt", misc);
        FILE* f = fopen(file, "w");
        if (!f)
            die("card file");
        fprintf(f, "{\"camera serial number\":\"BENCH%04d\"}", i);
        fclose(f);

        const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (in < 0 || inotify_add_watch(in, file, IN_CLOSE_NOWRITE) < 0)
            die("inotify");
        const double t0 = now_us();
        if (mount(stage, target, NULL, MS_MOVE, NULL) != 0)
            die("mount --move");
        struct pollfd p = {in, POLLIN, 0};
        const int ready = poll(&p, 1, 3000);
        const double t1 = now_us();
        close(in);
        if (ready <= 0) {
            fprintf(stderr, "card %d: not read within 3 s\n", i);
            return 1;
        }
        printf("%.1f\n", t1 - t0);
        fflush(stdout);
        usleep(20000);
        if (umount2(target, MNT_DETACH) != 0)
            die("umount");
        rmdir(target);
        rmdir(stage);
        usleep(20000);
    }
    return 0;
}
