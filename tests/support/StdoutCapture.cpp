#include "StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/kestova-stdout-XXXXXX";
    fileFd_ = mkstemp(name);
    unlink(name);
    savedFd_ = dup(STDOUT_FILENO);
    dup2(fileFd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    dup2(savedFd_, STDOUT_FILENO);
    close(savedFd_);
    close(fileFd_);
}

QStringList StdoutCapture::lines() {
    std::fflush(stdout);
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
