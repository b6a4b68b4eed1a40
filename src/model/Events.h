/*
 * Holds the strings by which senders and observers of internal events find each other, in one
 * place so that both sides use the same spelling.
 */
#pragma once

#include <QString>

// The eight internal event names and the extra-data keys two of them carry.
namespace Events {

// inline lets many sources include this header while the program keeps one object per constant.
inline const QString windowWillClose = QStringLiteral("windowWillClose");
inline const QString knownCamerasChanged = QStringLiteral("knownCamerasChanged");
inline const QString knownCameraRemoved = QStringLiteral("knownCameraRemoved");
inline const QString connectedVolumesChanged = QStringLiteral("connectedVolumesChanged");
inline const QString volumeConnected = QStringLiteral("volumeConnected");
inline const QString volumeDisconnected = QStringLiteral("volumeDisconnected");
inline const QString volumeChanged = QStringLiteral("volumeChanged");
inline const QString letterAssignedToMountedVolume = QStringLiteral("letterAssignedToMountedVolume");

inline const QString windowKey = QStringLiteral("Window");
// ConnectedVolumes reads the serial under this key when a camera is removed, and ignores an event
// without it.
inline const QString serialKey = QStringLiteral("Serial");
inline const QString settingsWindow = QStringLiteral("Settings");
inline const QString aboutWindow = QStringLiteral("About");

} // namespace Events
