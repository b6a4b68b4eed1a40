/*
 * Turns a workspace's volume notifications into lines a test can compare, in the order they
 * arrive.
 */
#pragma once

#include "platform/Workspace.h"

#include <QStringList>

// Records the workspace's volume notifications as short lines: "mount /media/A", "unmount /media/A",
// "rename /media/A -> /media/B".
class WorkspaceRecorder {
public:
    // The handlers capture this, so the recorder must stay at its address. They read userInfo
    // without checking it, so these notifications must carry their data.
    explicit WorkspaceRecorder(Workspace& workspace) {
        auto& c = workspace.notificationCenter();
        c.addObserver(subs_, Workspace::didMountNotification, [this](const Notification& n) {
            lines << QStringLiteral("mount ") + n.userInfo->value(Workspace::volumeURLKey).toUrl().toLocalFile();
        });
        c.addObserver(subs_, Workspace::didUnmountNotification, [this](const Notification& n) {
            // Unmounting supplies the path as plain text, while the other two supply URLs that
            // need converting.
            lines << QStringLiteral("unmount ") + n.userInfo->value(Workspace::devicePathKey).toString();
        });
        c.addObserver(subs_, Workspace::didRenameVolumeNotification, [this](const Notification& n) {
            lines << QStringLiteral("rename ") + n.userInfo->value(Workspace::volumeOldURLKey).toUrl().toLocalFile() +
                         QStringLiteral(" -> ") + n.userInfo->value(Workspace::volumeURLKey).toUrl().toLocalFile();
        });
    }
    QStringList lines;

private:
    // Destroyed before lines, so no handler can outlive the list it appends to.
    Subscriptions subs_;
};
