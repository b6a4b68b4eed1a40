#pragma once

#include "platform/SharedInstance.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// The user's defaults: one value per key, kept across runs with its kind. A data value is a QByteArray, a text a
// QString, a boolean a bool; an absent key reads as an invalid QVariant.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    static UserDefaults& standard() { return SharedInstance<UserDefaults>::get(); }
    static void setStandard(std::shared_ptr<UserDefaults> d) { SharedInstance<UserDefaults>::set(std::move(d)); }

    virtual QVariant objectForKey(const QString& key) const = 0;
    virtual void setObject(const QVariant& value, const QString& key) = 0;
    // Keeps a copy of bytes found under key that could not be read, where no later write reaches them. The same
    // bytes are kept once: keeping them again gives the place of the first copy. Returns that place, or nullopt
    // when they could not be kept.
    virtual std::optional<QString> keepAside(const QString& key, const QByteArray& bytes) = 0;

    // Absent, or anything but a true boolean, reads as false.
    bool boolForKey(const QString& key) const {
        const QVariant v = objectForKey(key);
        return v.typeId() == QMetaType::Bool && v.toBool();
    }
    void setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
};
