/*
 * Swaps the C stream variable for an unnamed temporary file and puts it back on destruction;
 * lines() reads that file by offset. If no file can be made, printing is left alone and lines()
 * returns an empty list.
 */
#include "StdoutCapture.h"

#include <unistd.h>

namespace {

// glibc's stdout and stderr are plain variables that may be set.
FILE*& streamFor(int fd) {
    return fd == 2 ? stderr : stdout;
}

} // namespace

StdoutCapture::StdoutCapture(int fd) : stream_(streamFor(fd)), saved_(stream_), file_(std::tmpfile()) {
    std::fflush(saved_);
    if (file_)
        stream_ = file_;
}

StdoutCapture::~StdoutCapture() {
    if (!file_)
        return;
    stream_ = saved_;
    std::fclose(file_);
}

QStringList StdoutCapture::lines() {
    if (!file_)
        return {};
    std::fflush(file_);
    QByteArray all;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // pread leaves the write position alone, so printing can go on afterwards.
        const ssize_t n = pread(fileno(file_), buffer, sizeof buffer, offset);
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
