/*
 * Keeps the connected cards and the registry's camera records in step with the volumes the
 * workspace reports. A mount goes to scanVolumes, which reads the card file, may rename the volume
 * and then stores the resulting path in both places. Unmounts and renames find those records again
 * by comparing the stored path text, so a wrong path recorded at the mount would not be matched
 * later. The constructor just subscribes; volumes mounted earlier are handled once scanVolumes is
 * given them.
 */
#include "volumes/VolumeListener.h"

#include "app/AppDelegate.h"
#include "model/ConnectedVolumes.h"
#include "model/Events.h"
#include "model/GoPro.h"
#include "model/KnownCamerasRepository.h"
#include "model/TextRules.h"
#include "platform/Analytics.h"
#include "platform/VolumeName.h"
#include "platform/VolumePath.h"
#include "platform/VolumesFolder.h"
#include "platform/Workspace.h"
#include "volumes/CardFile.h"

#include <QFileInfo>
#include <QTextStream>
#include <algorithm>

namespace {

// The entry under key when the extra data holds it as a file address; nullopt otherwise.
std::optional<QUrl> volumeAddress(const Notification& notification, const QString& key) {
    if (!notification.userInfo)
        return std::nullopt;
    const auto it = notification.userInfo->constFind(key);
    // The type must be QUrl itself: a text entry is turned down even when it spells an address.
    if (it == notification.userInfo->constEnd() || it->typeId() != QMetaType::QUrl)
        return std::nullopt;
    const QUrl url = it->toUrl();
    // Anything but a file address names no mount point (and its empty path would stand for the root).
    if (VolumePath::of(url).isEmpty())
        return std::nullopt;
    return url;
}

// Without a slash lastIndexOf gives -1 and the whole text is returned; a trailing slash gives an
// empty text.
QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The upper-cased text of a volume's name before its first space.
QString firstWord(const QUrl& volume) {
    const QString name = lastComponent(VolumePath::of(volume));
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return (space < 0 ? name : name.left(space)).toUpper();
}

void printLine(const QString& line) {
    QTextStream(stdout) << line << Qt::endl;
}

// A platform's description may run over several lines (a label tool's output); a printed error stays one line.
QString oneLine(QString text) {
    // The pair goes first, or a "\r\n" would leave two spaces instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

VolumeListener::VolumeListener(std::shared_ptr<KnownCamerasRepository> repository,
                               std::shared_ptr<ConnectedVolumes> volumes)
    : knownCamerasRepository(std::move(repository)), connectedVolumes(std::move(volumes)) {
    NotificationCenter& center = Workspace::shared().notificationCenter();
    center.addObserver(subscriptions_, Workspace::didMountNotification, [this](const Notification& n) { didMount(n); });
    center.addObserver(subscriptions_, Workspace::didUnmountNotification,
                       [this](const Notification& n) { didUnmount(n); });
    center.addObserver(subscriptions_, Workspace::didRenameVolumeNotification,
                       [this](const Notification& n) { didRename(n); });
}

void VolumeListener::didMount(const Notification& notification) {
    const std::optional<QUrl> volume = volumeAddress(notification, Workspace::volumeURLKey);
    if (!volume)
        return;
    scanVolumes({*volume}, true);
}

// A volume without a usable card file is skipped and the scan goes on. For a card the rename comes
// before the records, so that both lists get the path it has afterwards.
void VolumeListener::scanVolumes(const QList<QUrl>& volumes, bool showNotification) {
    for (const QUrl& volume : volumes) {
        const QString volumePath = VolumePath::of(volume);
        const CardFile::Contents contents = CardFile::read(volumePath);
        if (contents.outcome == CardFile::Outcome::Absent)
            continue;
        if (contents.outcome == CardFile::Outcome::Unreadable) {
            printLine(Texts::parseFailure + oneLine(contents.value));
            continue;
        }
        if (contents.outcome == CardFile::Outcome::WrongShape)
            continue;
        const QString serial = contents.value;

        // Without a delegate the option cannot be read, so the whole scan ends here, not just this
        // volume.
        AppDelegate* delegate = AppDelegate::shared();
        if (!delegate)
            return;

        QString cardPath = volumePath;
        if (delegate->autoRenameSelected) {
            const GoProList& known = knownCamerasRepository->knownCameraList;
            // The first camera with the serial decides: if it has no letter the volume keeps its
            // name, even when a later one has a letter.
            const auto first = std::find_if(known.cbegin(), known.cend(), [&](const GoProRef& k) {
                return TextRules::equal(k->cameraSerial, serial);
            });
            if (first != known.cend() && (*first)->cameraLetter) {
                // Letter A proposes "GoPro_A", which becomes "GOPRO_A", or "GOPRO_A_1" when
                // another volume has that name.
                const QString newName = uniqueVolumeName(volume, Texts::namePrefix + *(*first)->cameraLetter);
                // A failed rename leaves the volume where it is, so the card keeps its real path; a successful
                // one goes where the workspace mounted it, which need not be the parent plus the name.
                if (const std::optional<QUrl> renamed = renameVolume(newName, volume))
                    cardPath = VolumePath::of(*renamed);
            }
        }

        const GoProRef card = makeGoPro(serial, std::nullopt, cardPath);
        connectedVolumes->addVolume(card, showNotification);
        // Unlike the rename, this reaches every camera with the serial. It runs after addVolume,
        // so observers called during the add still see the cameras' earlier paths.
        for (const GoProRef& camera : knownCamerasRepository->knownCameraList)
            if (TextRules::equal(camera->cameraSerial, serial))
                camera->volumePath = cardPath;
    }
}

// Compares upper-cased first words, so a volume named "gopro_a backup" also takes GOPRO_A.
QString VolumeListener::uniqueVolumeName(const QUrl& volume, const QString& proposal) {
    const std::optional<QList<QUrl>> mounted = Workspace::shared().mountedVolumeURLs(true);
    // With nothing to compare against, the proposal goes back as it came, not upper-cased.
    if (!mounted)
        return proposal;
    const QString ownWord = firstWord(volume);
    QStringList words;
    for (const QUrl& other : *mounted)
        words.append(firstWord(other));
    // The volume's own word is dropped, or a card already named GOPRO_A would become GOPRO_A_1.
    // One entry goes, not every match, so a second volume of the same name still counts.
    const auto own =
        std::find_if(words.cbegin(), words.cend(), [&](const QString& w) { return TextRules::equal(w, ownWord); });
    if (own != words.cend())
        words.erase(own);

    const QString upper = proposal.toUpper();
    const auto taken = [&](const QString& candidate) {
        return std::any_of(words.cbegin(), words.cend(),
                           [&](const QString& w) { return TextRules::equal(w, candidate); });
    };
    if (!taken(upper))
        return upper;
    // With GOPRO_A and GOPRO_A_1 taken, n = 1 fails and n = 2 gives GOPRO_A_2.
    for (qint64 n = 1;; ++n) {
        const QString candidate = upper + QLatin1Char('_') + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

std::optional<QUrl> VolumeListener::renameVolume(const QString& name, const QUrl& volume) {
    // The name comes from a user's letter: it must stay one folder inside the volume's parent.
    if (const std::optional<QString> problem = VolumeName::problem(name)) {
        printLine(Texts::renameFailure + *problem);
        return std::nullopt;
    }
    const Workspace::RenameResult result = Workspace::shared().setVolumeName(volume, name);
    if (!result.ok) {
        printLine(Texts::renameFailure + oneLine(result.error));
        return std::nullopt;
    }
    Analytics::shared().trackEvent(Texts::renamedEvent);
    // With an empty address the last component is swapped instead: /media/Untitled renamed to
    // GOPRO_A gives /media/GOPRO_A.
    if (!VolumePath::of(result.newURL).isEmpty())
        return result.newURL;
    // A workspace that did not say where the volume went: it follows its name.
    return QUrl::fromLocalFile(QFileInfo(VolumePath::of(volume)).path() + QLatin1Char('/') + name);
}

void VolumeListener::didUnmount(const Notification& notification) {
    const std::optional<QString> path = notification.textValue(Workspace::devicePathKey);
    if (!path)
        return;
    printLine(*path);
    connectedVolumes->removeVolume(*path);
    // Cleared after the removal, so observers of the removal still find the path on the camera.
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList)
        if (camera->volumePath && TextRules::equal(*camera->volumePath, *path))
            camera->volumePath.reset();
}

void VolumeListener::didRename(const Notification& notification) {
    const std::optional<QUrl> oldVolume = volumeAddress(notification, Workspace::volumeOldURLKey);
    const std::optional<QUrl> newVolume = volumeAddress(notification, Workspace::volumeURLKey);
    if (!oldVolume || !newVolume)
        return;
    const QString oldPath = VolumePath::of(*oldVolume);
    const QString newPath = VolumePath::of(*newVolume);
    for (const GoProRef& camera : knownCamerasRepository->knownCameraList)
        if (camera->volumePath && TextRules::equal(*camera->volumePath, oldPath))
            camera->volumePath = newPath;
    // The record is changed in place, so references to it held elsewhere see the new path too.
    for (const GoProRef& card : connectedVolumes->connectedVolumesList) {
        if (card->volumePath && TextRules::equal(*card->volumePath, oldPath)) {
            card->volumePath = newPath;
            break;
        }
    }
    // Posted even when no record had the old path.
    connectedVolumes->notificationCenter.post(Events::volumeChanged);
}

// Gives an empty list when the workspace has none to offer; mounts outside the volumes folder are
// left out and the order is kept.
QList<QUrl> VolumeListener::listMountedVolumes() {
    const std::optional<QList<QUrl>> mounted = Workspace::shared().mountedVolumeURLs(false);
    if (!mounted)
        return {};
    QList<QUrl> kept;
    for (const QUrl& volume : *mounted)
        if (VolumesFolder::shared().isInVolumesFolder(VolumePath::of(volume)))
            kept.append(volume);
    return kept;
}
