#pragma once

#include <QString>
#include <optional>

// What a volume may be named. Every name becomes the volume's mount folder, so it must stay one folder inside the
// volumes folder; FAT and exFAT add the label rules of their tools, as udisks2 runs them. A name comes from a
// letter the user typed: it is checked before anything is asked of the desktop.
namespace VolumeName {

// Why the name cannot be given to a volume of this file system type (udisks2's IdType: "vfat", "exfat", ...); nullopt
// when it can. Without a type only the rule every name keeps is checked.
std::optional<QString> problem(const QString& name, const QString& fileSystemType = QString());

} // namespace VolumeName
