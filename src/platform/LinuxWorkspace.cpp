#include "platform/LinuxWorkspace.h"

LinuxWorkspace::LinuxWorkspace() = default;
std::optional<QList<QUrl>> LinuxWorkspace::mountedVolumeURLs(bool) { return QList<QUrl>{}; }
Workspace::RenameResult LinuxWorkspace::setVolumeName(const QUrl&, const QString&) {
    return RenameResult{false, {}, QStringLiteral("Renaming is not available yet.")};
}
