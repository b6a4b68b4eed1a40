#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Where the desktop mounts removable volumes: /media/USER (Debian's udisks2), /run/media/USER (udisks2's own default)
// and /media itself.
class VolumesFolder {
public:
    explicit VolumesFolder(QString user);
    virtual ~VolumesFolder() = default;

    // The one in use: the folders of the user running Kestova, unless another was installed.
    static VolumesFolder& shared();
    static void setShared(std::shared_ptr<VolumesFolder> folder);
    // $USER, else the login name.
    static QString currentUser();

    // The volume's name below the volumes folder; nullopt when the path does not lie there. Used for the
    // "No assigned letter for " text.
    virtual std::optional<QString> volumeName(const QString& path) const;
    // Whether a mount path belongs to the launch scan: a volume mounted directly in one of the folders.
    virtual bool isInVolumesFolder(const QString& mountPath) const;
    // The folders, most specific first.
    QStringList folders() const;

private:
    QString user_;
};
