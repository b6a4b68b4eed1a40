#pragma once

#include <QString>
#include <QStringList>

// Sends standard output (or another descriptor: 2 for standard error) to a temporary file while it lives, so a test
// can read the lines the code printed.
class StdoutCapture {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QStringList lines(); // everything printed since the capture began

private:
    int fd_;
    int savedFd_ = -1;
    int fileFd_ = -1;
};
