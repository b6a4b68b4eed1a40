#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

// Catches what the code prints on standard output (or, given 2, on standard error) while it lives, so a test can
// read the lines. It takes over the C stream the code prints through (QTextStream(stdout) looks it up at each
// print), not the file descriptor: Qt Test keeps writing its own messages (FAIL!, QWARN) to the real output, so a
// failure inside a capture is still reported in full.
class StdoutCapture {
public:
    explicit StdoutCapture(int fd = 1);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QStringList lines(); // everything printed since the capture began

private:
    FILE*& stream_;
    FILE* saved_;
    FILE* file_;
};
