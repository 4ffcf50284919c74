#pragma once
// The optional buttons of the now-playing button row, in row order, and the stored form of the ones
// the listener hid: their names sorted and joined with ",", empty when none is hidden. Any thread.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class NowPlayingButton {
    Q_GADGET
public:
    // Raw value = case name.
    enum Value { Mixer, Speed, Route, AirPlay, Karaoke };
    Q_ENUM(Value)
    static QList<Value> all();
    static QString rawValue(Value button);
    // Exact, case-sensitive.
    static std::optional<Value> fromRawValue(const QString &text);
    static QString title(Value button);
    static QString symbol(Value button);
    // The pieces of `stored` between commas that name a button exactly; the rest hides nothing.
    static QSet<Value> hidden(const QString &stored);
    static QString stored(const QSet<Value> &hidden);
};
