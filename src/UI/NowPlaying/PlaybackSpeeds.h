#pragma once
// The speeds of the speed menu and their texts ("0.75×", "1×"). Any thread (pure).
#include <QList>
#include <QString>

struct PlaybackSpeeds {
    static QList<double> all() { return {0.5, 0.75, 0.9, 1.0, 1.1, 1.25, 1.5, 2.0}; }
    static QString label(double x);
};
