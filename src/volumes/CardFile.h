#pragma once

#include <QByteArray>
#include <QString>

// The camera's card file "MISC/Version.txt": a JSON object of text members naming the camera's serial. Cards are
// outside input, so the file is looked up beneath the volume only, read with a bound and only when it is a regular
// file.
class CardFile {
public:
    static inline const QString relativePath = QStringLiteral("MISC/Version.txt");
    static inline const QString serialKey = QStringLiteral("camera serial number");
    // A real card file is a few hundred bytes; the bound only keeps a hostile one from costing memory.
    static constexpr qint64 maxSize = 1024 * 1024;

    enum class Outcome {
        Absent,     // nothing at the card file's place on the volume: passed over silently
        Serial,     // value: the serial, unchanged
        Unreadable, // value: why the file could not be read or parsed
        WrongShape, // not an object of text members, or no serial member: passed over silently
    };
    struct Contents {
        Outcome outcome = Outcome::WrongShape;
        QString value;
    };

    // How the path is kept beneath the volume: the kernel's openat2, or a walk one component at a time (what Kernel
    // falls back to where openat2 is missing). Both refuse the same paths.
    enum class Resolution { Kernel, Walk };

    // Reads and parses the card file of the volume mounted at volumePath. Symbolic links are followed only while
    // they stay on the card: a relative link within it works as the file would, while an absolute link or one that
    // climbs above the volume's root is refused. Costs no wait on a FIFO or device and no more than maxSize of memory.
    static Contents read(const QString& volumePath, Resolution resolution = Resolution::Kernel);
    // Parses bytes already read.
    static Contents parse(const QByteArray& bytes);
};
