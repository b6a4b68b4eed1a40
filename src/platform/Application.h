#pragma once

// The application object's delegate, as other parts of the program reach it. The one real delegate is the
// AppDelegate; anything else (or none) counts as "no delegate of the expected class".
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
};

namespace Application {
ApplicationDelegate* delegate();
void setDelegate(ApplicationDelegate* delegate); // not owned
// Brings the application and its windows to the front.
void activateIgnoringOtherApps();
} // namespace Application
