#pragma once

#include <QtGlobal>
#include <memory>
#include <typeinfo>

// The process-wide instance of a platform service (the "standard", "default" or "shared" object of the desktop).
// main() installs the real ones; tests install in-memory ones.
template <class T> class SharedInstance {
public:
    static T& get() {
        if (!slot())
            qFatal("platform service %s used before it was installed", typeid(T).name());
        return *slot();
    }
    static void set(std::shared_ptr<T> instance) { slot() = std::move(instance); }
    static bool isSet() { return slot() != nullptr; }

private:
    static std::shared_ptr<T>& slot() {
        static std::shared_ptr<T> instance;
        return instance;
    }
};
