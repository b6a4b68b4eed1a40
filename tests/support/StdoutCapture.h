#pragma once

#include <QString>
#include <QStringList>

// Sends standard output to a temporary file while it lives, so a test can read the lines the code printed.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QStringList lines(); // everything printed since the capture began

private:
    int savedFd_ = -1;
    int fileFd_ = -1;
};
