/*
 * Supplies the program's version data and its images. The values are fixed at build time through
 * macros; main() installs them on first use unless another instance was set before. The image
 * functions load the resources before they use a path.
 */
#include "platform/BundleInfo.h"

#include "BuildSettings.h"

#include <QFile>

// The images are compiled into the static library; nothing else would pull them into the program.
static void initResources() {
    // The macro declares a function, so this helper has to stay outside any namespace to link.
    Q_INIT_RESOURCE(kestova);
}

void BundleInfo::loadResources() {
    // The static's initialiser runs once, so repeated calls do not register the resources again.
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
}

BundleInfo& BundleInfo::main() {
    if (!SharedInstance<BundleInfo>::isSet())
        SharedInstance<BundleInfo>::set(std::make_shared<CompiledBundleInfo>());
    return SharedInstance<BundleInfo>::get();
}

std::optional<QString> BundleInfo::textValue(const QString& key) const {
    const std::optional<QVariantMap> info = infoDictionary();
    if (!info)
        return std::nullopt;
    const auto it = info->constFind(key);
    if (it == info->constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

QIcon BundleInfo::imageNamed(const QString& name) {
    loadResources();
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    // An empty or unknown name gives a null icon.
    if (name.isEmpty() || !QFile::exists(path))
        return QIcon();
    QIcon icon(path);
    icon.setIsMask(true);
    return icon;
}

QIcon BundleInfo::applicationIcon() {
    loadResources();
    return QIcon(QStringLiteral(":/images/kestova.svg"));
}

std::optional<QVariantMap> CompiledBundleInfo::infoDictionary() const {
    return QVariantMap{
        {shortVersionStringKey, QStringLiteral(KESTOVA_VERSION)},
        {versionKey, QStringLiteral(KESTOVA_BUILD_NUMBER)},
        {donationPageKey, QStringLiteral(KESTOVA_DONATION_URL)},
    };
}
