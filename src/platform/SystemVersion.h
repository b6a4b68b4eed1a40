#pragma once

#include <functional>

// Which notification back end this desktop supports: the newer one (requests with a text-input action) or the
// older one (a reply button). The answer must not change during a run, so it is decided once and then kept.
class SystemVersion {
public:
    static bool supportsUserNotifications();
    // Installs how the answer is found (main: ask the notification server; tests: a fixed value). Resets the kept
    // answer.
    static void setDecider(std::function<bool()> decider);
    static void setSupportsUserNotifications(bool value) {
        setDecider([value] { return value; });
    }
};
