/*
 * Merges the tab layout from Settings with the now-playing deck into one list of rows, and marks
 * the row that matches the navigation state in Ui. Layout and deck-tab changes go through
 * rebuild(), which updates the rows and ends in reselect(); tab and deck changes call reselect()
 * alone. A tap travels the other way: choose() changes Ui, and the new selection comes back
 * through Ui's signals.
 */
#include "UI/Components/navigation/BarModel.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Ui.h"

namespace {
struct Look {
    const char *title;
    const char *icon;
};
// Indexed directly by Tab value, so its order and length must follow that enum and the 0..8 range
// that tabTitle() and tabIcon() accept.
constexpr Look kTabs[] = {
    {"Library", "square.stack.fill"}, {"Songs", "music.note"},
    {"Albums", "square.stack"},       {"Artists", "music.mic"},
    {"Genres", "guitars.fill"},       {"Playlists", "music.note.list"},
    {"Search", "magnifyingglass"},    {"Downloads", "arrow.down.circle.fill"},
    {"Settings", "gearshape.fill"},
};
constexpr Look kDeck{"Now Playing", "waveform"};
} // namespace

BarModel::BarModel(Ui *ui, Settings *settings, QObject *parent)
    : QAbstractListModel(parent), ui_(ui), settings_(settings) {
    slots_ = slotsFor(Tab::layout(settings_->tabLayout()), ui_->hasDeckTab());
    connect(settings_, &Settings::tabLayoutChanged, this, &BarModel::rebuild);
    connect(ui_, &Ui::hasDeckTabChanged, this, &BarModel::rebuild);
    connect(ui_, &Ui::tabChanged, this, &BarModel::reselect);
    connect(ui_, &Ui::deckChanged, this, &BarModel::reselect);
    reselect();
}

QList<BarSlot> BarModel::slotsFor(const QList<Tab::Value> &tabs, bool deck) {
    QList<BarSlot> out;
    for (Tab::Value t : tabs)
        out << BarSlot{false, t};
    if (!deck)
        return out;
    // A full bar gives up a place rather than grow, so the row count holds and rebuild() can
    // change a single row. With a limit of three, Songs, Albums, Settings would become Songs,
    // deck, Settings.
    if (out.size() >= Tab::maxTabs) {
        for (qsizetype i = out.size() - 1; i >= 0; --i)
            if (out[i].tab != Tab::Settings) {
                out[i] = BarSlot{true, Tab::Library};
                return out;
            }
        return out;
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (out[i].tab == Tab::Settings)
            at = i;
    // Without a Settings tab `at` is still -1 and the deck goes last.
    out.insert(at < 0 ? out.size() : at, BarSlot{true, Tab::Library});
    return out;
}

QString BarModel::title(const BarSlot &slot) {
    return QString::fromLatin1(slot.deck ? kDeck.title : kTabs[slot.tab].title);
}

QString BarModel::icon(const BarSlot &slot) {
    return QString::fromLatin1(slot.deck ? kDeck.icon : kTabs[slot.tab].icon);
}

QString BarModel::tabTitle(int tab) { return tab >= 0 && tab < 9 ? QString::fromLatin1(kTabs[tab].title) : QString(); }
QString BarModel::tabIcon(int tab) { return tab >= 0 && tab < 9 ? QString::fromLatin1(kTabs[tab].icon) : QString(); }

int BarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant BarModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BarSlot &s = slots_[index.row()];
    switch (role) {
    case TitleRole:
        return title(s);
    case IconRole:
        return icon(s);
    case DeckRole:
        return s.deck;
    case TabRole:
        // The deck's slot holds Library only as a filler, so -1 keeps it from being taken for the
        // Library tab.
        return s.deck ? -1 : int(s.tab);
    case SelectedRole:
        return index.row() == current_;
    default:
        return {};
    }
}

QHash<int, QByteArray> BarModel::roleNames() const {
    return {{TitleRole, "title"}, {IconRole, "icon"}, {DeckRole, "deck"}, {TabRole, "tab"}, {SelectedRole, "selected"}};
}

int BarModel::page() const {
    if (ui_->hasDeckTab() && ui_->deck())
        return deckPage;
    return ui_->tab();
}

void BarModel::choose(int row) {
    if (row < 0 || row >= count())
        return;
    const BarSlot s = slots_[row];
    if (s.deck) {
        ui_->setDeck(true);
        return;
    }
    ui_->selectTab(s.tab);
}

void BarModel::rebuild() {
    const QList<BarSlot> next = slotsFor(Tab::layout(settings_->tabLayout()), ui_->hasDeckTab());
    // With an equal count the rows are edited in place, and views keep their items; a reset is
    // needed only when the count changes.
    if (next.size() == slots_.size()) {
        for (int r = 0; r < next.size(); ++r)
            if (next[r] != slots_[r]) {
                slots_[r] = next[r];
                emit dataChanged(index(r), index(r), {TitleRole, IconRole, DeckRole, TabRole});
            }
    } else {
        const int before = count();
        beginResetModel();
        slots_ = next;
        // The old index belongs to the old rows. Clearing it keeps reselect() from announcing a
        // stale row, and makes it report the selection anew even if the number comes out the same.
        current_ = -1;
        endResetModel();
        if (before != count())
            emit countChanged();
    }
    reselect();
}

void BarModel::reselect() {
    int at = -1;
    const bool onDeck = ui_->hasDeckTab() && ui_->deck();
    for (int r = 0; r < slots_.size(); ++r)
        if (onDeck ? slots_[r].deck : (!slots_[r].deck && slots_[r].tab == ui_->tabValue()))
            at = r;
    const int old = current_;
    // The page is compared as well as the index: when the deck takes the place of a selected
    // Playlists tab in row 3, the index stays 3 while the page goes from 5 to 9.
    const int oldPage = std::exchange(page_, page());
    if (at != old) {
        current_ = at;
        if (old >= 0 && old < count())
            emit dataChanged(index(old), index(old), {SelectedRole});
        if (at >= 0)
            emit dataChanged(index(at), index(at), {SelectedRole});
    }
    if (at != old || oldPage != page_)
        emit currentIndexChanged();
}
