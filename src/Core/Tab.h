#pragma once
// The tab bar's tabs and the text form the settings keep them in ("tabLayout"). Any thread.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class Tab {
    Q_GADGET
public:
    // Raw value = case name.
    enum Value { Library, Songs, Albums, Artists, Genres, Playlists, Search, Downloads, Settings };
    Q_ENUM(Value)

    static constexpr int maxTabs = 5;

    static QString rawValue(Value tab);
    static std::optional<Value> fromRawValue(const QString &text);

    // The tabs' raw values in order joined with ","; the empty list gives the empty text.
    static QString encode(const QList<Value> &tabs);
    // Reads a stored layout: unknown names and repeats are skipped, Settings is kept reachable,
    // at most five tabs; nothing usable gives the default layout.
    static QList<Value> layout(const QString &text);
    static QList<Value> defaultLayout();
};
