#pragma once

#include "model/GoPro.h"

#include <QStringList>

// One field of every record, in list order, for compact comparisons in tests ("<none>" for an absent field).
inline QStringList serialsOf(const GoProList& list) {
    QStringList out;
    for (const GoProRef& c : list)
        out.append(c->cameraSerial);
    return out;
}
inline QStringList lettersOf(const GoProList& list) {
    QStringList out;
    for (const GoProRef& c : list)
        out.append(c->cameraLetter.value_or(QStringLiteral("<none>")));
    return out;
}
inline QStringList pathsOf(const GoProList& list) {
    QStringList out;
    for (const GoProRef& c : list)
        out.append(c->volumePath.value_or(QStringLiteral("<none>")));
    return out;
}
