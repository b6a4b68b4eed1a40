#pragma once

#include "platform/Alert.h"

// The warnings the camera windows show for an entry that a registered camera already has.
namespace SettingsAlerts {

inline const QString serialInUse = QStringLiteral("Serial number already in use.");
inline const QString serialInUseAdvice = QStringLiteral("Enter a unique serial number.");
inline const QString letterInUse = QStringLiteral("Camera letter already in use.");
inline const QString letterInUseAdvice = QStringLiteral("Enter a unique camera letter.");
inline const QString okButton = QStringLiteral("OK");

inline Alert duplicateSerial() {
    return Alert{serialInUse, serialInUseAdvice, AlertStyle::Warning, {okButton}};
}
inline Alert duplicateLetter() {
    return Alert{letterInUse, letterInUseAdvice, AlertStyle::Warning, {okButton}};
}

} // namespace SettingsAlerts
