#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the desktop mounts removable volumes. On Linux that is /media/$USER, /run/media/$USER or /media; the macOS
// convention (a "Volumes/" component) is kept for tests that check the behaviour as first described.
class VolumesFolder {
public:
    enum class Convention { Linux, MacOS };

    static void setConvention(Convention convention);
    static Convention convention();
    // Linux only: the user whose folders count (default: $USER, else the login name).
    static void setUserName(const QString& user);

    // The volume's name below the volumes folder (may be empty or hold slashes on macOS); nullopt when the path does
    // not lie there. Used for the "No assigned letter for " text.
    static std::optional<QString> volumeName(const QString& path);
    // Whether a mount path belongs to the launch scan (a volume mounted in the volumes folder).
    static bool isInVolumesFolder(const QString& mountPath);
    // The folders, most specific first (Linux convention).
    static QStringList linuxFolders();
};
