/*
 * Keeps the answer of a replaceable function, which runs on the first query and again only after
 * setDecider; the default answers true.
 */
#include "platform/SystemVersion.h"

#include <optional>

namespace {
std::function<bool()>& decider() {
    static std::function<bool()> d = [] { return true; };
    return d;
}
std::optional<bool>& kept() {
    static std::optional<bool> value;
    return value;
}
} // namespace

bool SystemVersion::supportsUserNotifications() {
    if (!kept())
        kept() = decider()();
    return *kept();
}

void SystemVersion::setDecider(std::function<bool()> d) {
    decider() = std::move(d);
    kept().reset();
}
