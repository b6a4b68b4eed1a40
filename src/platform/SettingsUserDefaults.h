#pragma once

#include "platform/UserDefaults.h"

#include <QSettings>

// User defaults on QSettings ($XDG_CONFIG_HOME/Kestova/Kestova.conf). INI loses value kinds (a bool reads back as
// the text "true"), so each key is a group holding its kind and its value.
class SettingsUserDefaults : public UserDefaults {
public:
    SettingsUserDefaults();                                 // the application's own file
    explicit SettingsUserDefaults(const QString& fileName); // for tests

    QVariant objectForKey(const QString& key) const override;
    void setObject(const QVariant& value, const QString& key) override;
    // A file of its own in the settings file's folder: "<key>.unreadable-<UTC time>", never replaced.
    std::optional<QString> keepAside(const QString& key, const QByteArray& bytes) override;
    void sync() { settings_.sync(); }

private:
    mutable QSettings settings_;
};
