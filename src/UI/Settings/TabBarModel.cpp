/*
 * Edits the tab bar as two complementary row lists, the tabs shown and the tabs left over.
 * Removing, adding and resetting each work out a whole new list and hand it to one function, which
 * updates both lists, stores the layout and reports when room for adding appears or runs out.
 */
#include "UI/Settings/TabBarModel.h"
#include "Core/Settings.h"

#include <QMetaEnum>

TabBarModel::TabBarModel(QObject *parent) : TabBarModel(SettingsDeps::fromApp(), parent) {}

TabBarModel::TabBarModel(const SettingsDeps &deps, QObject *parent) : QObject(parent), settings_(deps.settings) {
    // Read once: from here on the page works on its own list.
    const QList<Tab::Value> tabs = Tab::layout(settings_ ? settings_->tabLayout() : QString());
    // Filled before apply() so that its before-and-after check of canAdd() compares the loaded bar
    // with itself.
    shown_.set(tabs);
    apply(tabs, false);
}

QString TabBarModel::footer() const {
    return QStringLiteral("Swipe to remove. The bar holds ") + QString::number(Tab::maxTabs) + QStringLiteral(" tabs.");
}

void TabBarModel::apply(const QList<Tab::Value> &tabs, bool store) {
    // Must be read before shown_ changes, since canAdd() counts its rows.
    const bool could = canAdd();
    shown_.set(tabs);
    QList<Tab::Value> rest;
    const QMetaEnum all = QMetaEnum::fromType<Tab::Value>();
    // The leftover tabs follow the enum's declaration order, whatever order the bar has.
    for (int i = 0; i < all.keyCount(); ++i)
        if (!tabs.contains(Tab::Value(all.value(i))))
            rest << Tab::Value(all.value(i));
    available_.set(rest);
    available_.setEnabled(canAdd());
    if (settings_ && store)
        settings_->setTabLayout(Tab::encode(tabs)); // an equal value is not written
    if (could != canAdd())
        emit changed();
}

void TabBarModel::remove(const QList<int> &rows) {
    QList<Tab::Value> gone;
    // Rows are turned into tabs first, because row numbers would shift during removal.
    // Out-of-range rows are skipped.
    for (int r : rows)
        if (r >= 0 && r < shown_.tabs().size() && shown_.tabs()[r] != Tab::Settings)
            gone << shown_.tabs()[r];
    if (gone.isEmpty())
        return;
    QList<Tab::Value> tabs = shown_.tabs();
    tabs.removeIf([&](Tab::Value t) { return gone.contains(t); });
    if (tabs.size() < 2)
        tabs = Tab::defaultLayout();
    apply(tabs);
}

void TabBarModel::add(int tab) {
    const QMetaEnum all = QMetaEnum::fromType<Tab::Value>();
    // valueToKey() returns null for a number that is no tab, which keeps the cast below valid.
    if (!canAdd() || !all.valueToKey(tab) || shown_.tabs().contains(Tab::Value(tab)))
        return;
    apply(shown_.tabs() + QList<Tab::Value>{Tab::Value(tab)});
}

void TabBarModel::reset() { apply(Tab::defaultLayout()); }
