#pragma once

#include "platform/Workspace.h"

// The desktop's volumes on Linux. Placeholder: lists nothing and renames nothing.
class LinuxWorkspace : public Workspace {
public:
    LinuxWorkspace();
    std::optional<QList<QUrl>> mountedVolumeURLs(bool skipHiddenVolumes) override;
    RenameResult setVolumeName(const QUrl& volume, const QString& name) override;
};
