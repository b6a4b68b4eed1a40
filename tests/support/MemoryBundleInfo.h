#pragma once

#include "platform/BundleInfo.h"

// A bundle whose information dictionary the test chooses; nullopt: the bundle has none.
class MemoryBundleInfo : public BundleInfo {
public:
    explicit MemoryBundleInfo(std::optional<QVariantMap> info) : info_(std::move(info)) {}
    std::optional<QVariantMap> infoDictionary() const override { return info_; }

private:
    std::optional<QVariantMap> info_;
};
