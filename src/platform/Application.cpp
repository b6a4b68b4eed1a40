/*
 * Keeps the process-wide delegate pointer in a function-local static, null until setDelegate
 * stores one.
 */
#include "platform/Application.h"

namespace {
ApplicationDelegate*& slot() {
    static ApplicationDelegate* d = nullptr;
    return d;
}
} // namespace

namespace Application {
ApplicationDelegate* delegate() {
    return slot();
}
void setDelegate(ApplicationDelegate* d) {
    slot() = d;
}
} // namespace Application
