#pragma once
// The overview of the current song that the progress bar draws. Any thread (a plain value).
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

struct Waveform {
    QMap<QString, QList<float>> stems; // peaks 0...1 per stem
    QList<float> loudnessDb;

    bool operator==(const Waveform &) const = default;
};
Q_DECLARE_METATYPE(Waveform)
