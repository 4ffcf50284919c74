/*
 * Converts tabs to and from comma-joined text and repairs what it reads, so that a layout is never
 * empty, too long or without Settings.
 */
#include "Core/Tab.h"
#include "Core/SettingEnums.h"

QString Tab::rawValue(Value tab) { return SettingEnums::rawValue(tab); }

std::optional<Tab::Value> Tab::fromRawValue(const QString &text) { return SettingEnums::fromRawValue<Value>(text); }

QString Tab::encode(const QList<Value> &tabs) {
    QStringList names;
    for (Value t : tabs)
        names << rawValue(t);
    return names.join(QLatin1Char(','));
}

QList<Tab::Value> Tab::defaultLayout() { return {Library, Playlists, Search, Downloads, Settings}; }

QList<Tab::Value> Tab::layout(const QString &text) {
    QList<Value> tabs;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto tab = fromRawValue(piece);
        if (tab && !tabs.contains(*tab))
            tabs << *tab;
    }
    // Settings must stay reachable, also when the stored text lists it after the fifth tab.
    const qsizetype at = tabs.indexOf(Settings);
    // With Settings sixth of six, it is taken out, the first four stay and it becomes the fifth.
    // Five tabs without Settings lose their last one to it.
    if ((!tabs.isEmpty() && at < 0) || at >= maxTabs) {
        tabs.removeAll(Settings);
        tabs = tabs.mid(0, maxTabs - 1);
        tabs << Settings;
    }
    // Settings is already among the first five here, so this cut can't drop it.
    if (tabs.size() > maxTabs)
        tabs = tabs.mid(0, maxTabs);
    if (tabs.isEmpty())
        return defaultLayout();
    return tabs;
}
