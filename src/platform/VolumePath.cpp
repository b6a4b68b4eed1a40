/*
 * Brings volume addresses and raw path bytes to one text form through clean, which turns
 * "/media/card//" into "/media/card" and "//" into "/".
 */
#include "platform/VolumePath.h"

#include <QFile>

namespace VolumePath {

QString clean(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString of(const QUrl& volume) {
    return volume.isLocalFile() ? clean(volume.toLocalFile()) : QString();
}

QString fromBytes(QByteArray bytes) {
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return clean(QFile::decodeName(bytes));
}

} // namespace VolumePath
