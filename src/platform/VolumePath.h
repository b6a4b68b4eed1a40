#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The one form of a volume's path, whoever reports it (a volume address, the kernel's mount table, udisks2): the
// path text as given, without a trailing "/" (the root stays "/"). Cards and registered cameras are found by equality
// of these texts, so every source must give the same text for the same place.
namespace VolumePath {

// Takes off trailing slashes and changes nothing else: no "." or ".." is resolved, no doubled slash folded.
QString clean(QString path);
// The path of a volume address; empty for anything but a file address.
QString of(const QUrl& volume);
// A path as udisks2 gives it: bytes in the file-name encoding, perhaps ending in a NUL.
QString fromBytes(QByteArray bytes);

} // namespace VolumePath
