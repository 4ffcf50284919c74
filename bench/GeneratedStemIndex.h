#pragma once
// A generated stem server index for the benchmarks: entry i is "<artist>/<album>/<nn> Song é <i>.flac",
// 12 songs to an album, 10 albums to an artist, 180 to 239 s long, four stems each. Any thread.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace bench {

inline QString stemSource(int i) {
    return QStringLiteral("Artist %1/Album %2/%3 Song \u00E9 %4.flac")
        .arg(i / 120)
        .arg(i / 12)
        .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
        .arg(i);
}

inline double stemSeconds(int i) { return 180.0 + i % 60; }

// The server's index body with `count` entries.
inline QByteArray stemIndexBody(int count) {
    QJsonArray tracks;
    for (int i = 0; i < count; ++i) {
        QJsonArray stems;
        for (const char *name : {"vocals", "drums", "bass", "other"})
            stems.append(QJsonObject{{"name", QString::fromLatin1(name)},
                                     {"file", QString(QString::fromLatin1(name) + ".flac")},
                                     {"size", 4000000 + i},
                                     {"mtime", 1700000000}});
        tracks.append(QJsonObject{{"key", QString(stemSource(i).chopped(5))},
                                  {"source", stemSource(i)},
                                  {"duration", stemSeconds(i)},
                                  {"samplerate", 44100},
                                  {"model", "htdemucs"},
                                  {"stems", stems}});
    }
    return QJsonDocument(QJsonObject{{"version", 1}, {"tracks", tracks}}).toJson(QJsonDocument::Compact);
}

} // namespace bench
