#pragma once
// The overview of the current song that the progress bar draws: the stems' peak envelopes, or the
// original file's loudness curve. Any thread (a plain value).
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

struct Waveform {
    Q_GADGET
    Q_PROPERTY(QStringList stemNames READ stemNames)
    Q_PROPERTY(QList<float> loudnessDb READ loudness)
public:
    // Exactly one of the two is present in a waveform the player makes.
    std::optional<QMap<QString, QList<float>>> stems; // per stem, one peak (0...1) per bucket
    std::optional<QList<float>> loudnessDb;           // one level per sample, in decibels

    // For QML: the stems that have an envelope, and one stem's envelope (empty when it has none).
    QStringList stemNames() const { return stems ? stems->keys() : QStringList(); }
    Q_INVOKABLE QList<float> peaks(const QString &stem) const { return stems ? stems->value(stem) : QList<float>(); }
    QList<float> loudness() const { return loudnessDb.value_or(QList<float>()); }

    bool operator==(const Waveform &) const = default;
};
Q_DECLARE_METATYPE(Waveform)
