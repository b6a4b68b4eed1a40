#include "StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

StdoutCapture::StdoutCapture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    char name[] = "/tmp/kestova-stdout-XXXXXX";
    fileFd_ = mkstemp(name);
    unlink(name);
    savedFd_ = dup(fd_);
    dup2(fileFd_, fd_);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(nullptr);
    dup2(savedFd_, fd_);
    close(savedFd_);
    close(fileFd_);
}

QStringList StdoutCapture::lines() {
    std::fflush(nullptr);
    QByteArray all;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fileFd_, buffer, sizeof buffer, offset);
        if (n <= 0)
            break;
        all.append(buffer, n);
        offset += n;
    }
    QStringList out = QString::fromUtf8(all).split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}
