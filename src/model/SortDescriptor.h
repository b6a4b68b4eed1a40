#pragma once

#include "model/TextRules.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

// A column's sort request: the key may be absent; the flag says which way.
struct SortDescriptor {
    std::optional<QString> key;
    bool ascending = true;

    bool hasKey(const QString& name) const { return key && TextRules::equal(*key, name); }

    // Orders the list by the text that field gives each entry, in the requested direction. Stable both ways: entries
    // with equal texts keep their order (a descending sort does not reverse them).
    template <class T, class Field> void sort(QList<T>& list, Field field) const {
        std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
            return ascending ? TextRules::less(field(a), field(b)) : TextRules::less(field(b), field(a));
        });
    }
};
