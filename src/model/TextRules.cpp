/*
 * Compares texts by their NFC form, so U+00E9 equals "e" followed by U+0301. Pure ASCII is already
 * in that form and skips the normalisation.
 */
#include "model/TextRules.h"

#include <QList>
#include <algorithm>

namespace {

bool isPlainAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString canonical(const QString& s) {
    return isPlainAscii(s) ? s : s.normalized(QString::NormalizationForm_C);
}

} // namespace

namespace TextRules {

bool equal(const QString& a, const QString& b) {
    if (a == b)
        return true;
    return canonical(a) == canonical(b);
}

bool equal(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b)
        return !a && !b;
    return equal(*a, *b);
}

int compare(const QString& a, const QString& b) {
    const QList<uint> ca = canonical(a).toUcs4();
    const QList<uint> cb = canonical(b).toUcs4();
    const qsizetype n = std::min(ca.size(), cb.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (ca[i] != cb[i])
            return ca[i] < cb[i] ? -1 : 1;
    }
    // Here one text begins with the other, and the shorter comes first: "A" against "AB" gives -1.
    if (ca.size() == cb.size())
        return 0;
    return ca.size() < cb.size() ? -1 : 1;
}

bool less(const std::optional<QString>& a, const std::optional<QString>& b) {
    // Two absent texts give false both ways round, as a strict ordering needs for equal entries.
    if (!a || !b)
        return !a && b;
    return less(*a, *b);
}

} // namespace TextRules
