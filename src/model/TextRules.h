#pragma once

#include <QString>
#include <optional>

// The one place where texts are compared and ordered: canonically equivalent texts are equal, order is by the
// code points of the NFC form (QString's own operator< goes by UTF-16 units, which misorders text above U+FFFF).
// Nothing is trimmed or case-folded.
namespace TextRules {

bool equal(const QString& a, const QString& b);
bool equal(const std::optional<QString>& a, const std::optional<QString>& b); // absent equals only absent
int compare(const QString& a, const QString& b);                              // <0, 0, >0
inline bool less(const QString& a, const QString& b) {
    return compare(a, b) < 0;
}
// An absent text sorts before every present one (our choice for a missing letter): the order stays total, so a
// stable sort keeps every entry.
bool less(const std::optional<QString>& a, const std::optional<QString>& b);

} // namespace TextRules
