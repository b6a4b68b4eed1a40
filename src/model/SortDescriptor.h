#pragma once

#include <QString>
#include <optional>

// A column's sort request: the key may be absent; the flag says which way.
struct SortDescriptor {
    std::optional<QString> key;
    bool ascending = true;
};
