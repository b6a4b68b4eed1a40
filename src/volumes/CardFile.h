#pragma once

#include <QByteArray>
#include <QString>

// The camera's card file "MISC/Version.txt": a JSON object of text members naming the camera's serial. Cards are
// outside input, so the file is read with a bound and only when it is a regular file.
class CardFile {
public:
    static inline const QString relativePath = QStringLiteral("MISC/Version.txt");
    static inline const QString serialKey = QStringLiteral("camera serial number");
    // A real card file is a few hundred bytes.
    static constexpr qint64 maxSize = 1024 * 1024;

    enum class Outcome {
        Serial,     // value: the serial, unchanged
        Unreadable, // value: why the file could not be read or parsed
        WrongShape, // not an object of text members, or no serial member: passed over silently
    };
    struct Contents {
        Outcome outcome = Outcome::WrongShape;
        QString value;
    };

    // Reads and parses the file at path; costs no wait on a FIFO or device and no more than maxSize of memory.
    static Contents read(const QString& path);
    // Parses bytes already read.
    static Contents parse(const QByteArray& bytes);
};
