#pragma once

#include "platform/SharedInstance.h"

#include <QIcon>
#include <QString>
#include <QVariantMap>
#include <optional>

// What the installed program knows about itself: its information dictionary (version keys) and its images.
// Tests replace the dictionary; the program uses the one compiled in.
class BundleInfo {
public:
    static inline const QString shortVersionStringKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString versionKey = QStringLiteral("CFBundleVersion");
    // The page the About window's Donate button opens; a build without one leaves it empty.
    static inline const QString donationPageKey = QStringLiteral("KestovaDonationPage");

    virtual ~BundleInfo() = default;

    // The installed one, or the compiled-in dictionary when none was installed.
    static BundleInfo& main();
    static void setMain(std::shared_ptr<BundleInfo> bundle) { SharedInstance<BundleInfo>::set(std::move(bundle)); }

    // nullopt: the bundle has no information dictionary.
    virtual std::optional<QVariantMap> infoDictionary() const = 0;

    // The entry under key when the dictionary holds it as text; nullopt when the dictionary, the key or a text
    // value is missing.
    std::optional<QString> textValue(const QString& key) const;

    // The image resource of that name, as a mask the desktop may tint; a null icon when there is none.
    static QIcon imageNamed(const QString& name);
    // The program's own icon, in colour, for its windows and the desktop's menus.
    static QIcon applicationIcon();
    // Makes the compiled-in images reachable under ":/images/"; done by imageNamed, needed by forms that show them.
    static void loadResources();
};

// The dictionary filled in by the build: the project version, the build number and the donation page.
class CompiledBundleInfo : public BundleInfo {
public:
    std::optional<QVariantMap> infoDictionary() const override;
};
