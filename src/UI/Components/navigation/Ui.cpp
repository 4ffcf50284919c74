/*
 * Holds one window's navigation state: the selected tab, a route stack per tab, the deck, the Now
 * Playing screen and the device's split and fold state. What follows from several inputs (the
 * visible tabs, the deck tab, the folded flag) is recomputed in refresh(), while stack edits meet
 * in setPath(), so each has one place that compares and signals. Split, unfold, inset and resume
 * events also request an orientation lock, which may be applied after a delay.
 */
#include "UI/Components/navigation/Ui.h"
#include "Core/Assign.h"
#include "Core/Delays.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/Orientation.h"
#include "UI/Components/services/PlayerPort.h"

namespace {
const QString kDuoSeen = QStringLiteral("duoSeen");
const QString kOrient = QStringLiteral("orient");
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

Ui::Ui(Overlays *overlays, Settings *settings, PlayerPort *player, Orientation *orientation, Delays &delays, Log *log,
       QObject *parent)
    : QObject(parent), overlays_(overlays), settings_(settings), player_(player), orientation_(orientation),
      delays_(delays), log_(log ? log : &Log::shared()) {
    overlays->setParent(this);
    duo_ = settings_->value(kDuoSeen).toBool(false);
    connect(settings_, &Settings::tabLayoutChanged, this, &Ui::refresh);
    connect(player_, &PlayerPort::currentChanged, this, &Ui::refresh);
    // Set before refresh(), so its first comparison finds these two unchanged.
    hasDeckTab_ = split_ && player_->hasCurrent();
    folded_ = duo_ && !split_ && !unfolded_;
    refresh();
}

void Ui::refresh() {
    const bool deckTab = split_ && player_->hasCurrent();
    QList<Tab::Value> tabs = Tab::layout(settings_->tabLayout());
    // Mirrors BarModel::slotsFor(), which puts the deck where this takes a tab away; change both
    // together.
    if (deckTab && tabs.size() >= Tab::maxTabs) {
        // Room for the deck: the last tab that is not Settings goes.
        for (qsizetype i = tabs.size() - 1; i >= 0; --i)
            if (tabs[i] != Tab::Settings) {
                tabs.removeAt(i);
                break;
            }
    }
    const bool fold = duo_ && !split_ && !unfolded_;
    const bool deckChangedNow = deckTab != hasDeckTab_;
    const bool tabsChangedNow = tabs != tabs_;
    const bool foldChangedNow = fold != folded_;
    // All three values are stored before the first signal, so a slot that reads the others never
    // sees a mix of old and new.
    hasDeckTab_ = deckTab;
    tabs_ = tabs;
    folded_ = fold;
    if (deckChangedNow)
        emit hasDeckTabChanged();
    if (tabsChangedNow)
        emit tabsChanged();
    if (foldChangedNow)
        emit foldedChanged();
}

void Ui::setTab(Tab::Value tab) { assign(this, tab_, tab, &Ui::tabChanged); }

void Ui::setDeckPage(DeckPage::Value page) { assign(this, deckPage_, page, &Ui::deckPageChanged); }

void Ui::setNowPlayingOpen(bool open) {
    assign(this, nowPlayingOpen_, open, &Ui::nowPlayingOpenChanged);
    // The overlay level follows the screen, 1 when open and 0 when closed, and is corrected even
    // if the open flag did not change.
    const int level = open ? 1 : 0;
    if (overlays_ && overlays_->level() != level)
        overlays_->setLevel(level);
}

void Ui::setDeck(bool on) { assign(this, deck_, on, &Ui::deckChanged); }

void Ui::setPlaylistEdits(int n) { assign(this, playlistEdits_, n, &Ui::playlistEditsChanged); }

void Ui::setAway(bool on) { assign(this, away_, on, &Ui::awayChanged); }

void Ui::push(const Route &route) {
    QList<Route> routes = paths_.value(tab_);
    routes << route;
    setPath(tab_, routes);
}

void Ui::pop() {
    QList<Route> routes = paths_.value(tab_);
    if (routes.isEmpty())
        return;
    routes.removeLast();
    setPath(tab_, routes);
}

void Ui::removeRoute(Tab::Value tab, const Route &route) {
    QList<Route> routes = paths_.value(tab);
    // Takes out the topmost equal route and leaves those above it: removing A from A, B, A, C
    // leaves A, B, C.
    const qsizetype i = routes.lastIndexOf(route);
    if (i < 0)
        return;
    routes.remove(i);
    setPath(tab, routes);
}

void Ui::setPath(Tab::Value tab, const QList<Route> &routes) {
    auto it = paths_.find(tab);
    // A tab with no entry counts as an empty stack, so clearing it again raises no signal.
    if (it == paths_.end() ? routes.isEmpty() : *it == routes)
        return;
    paths_[tab] = routes;
    emit pathChanged(tab);
}

void Ui::setPathOf(int tab, const QVariantList &routes) {
    QList<Route> list;
    for (const QVariant &v : routes)
        list << v.value<Route>();
    setPath(Tab::Value(tab), list);
}

bool Ui::sameRoute(const QVariant &a, const QVariant &b) {
    // Both are checked first because a variant without a route converts to a default Route, which
    // would make two unrelated values look equal.
    return a.canConvert<Route>() && b.canConvert<Route>() && a.value<Route>() == b.value<Route>();
}

QVariantList Ui::pathOf(int tab) const {
    QVariantList out;
    for (const Route &r : paths_.value(Tab::Value(tab)))
        out << QVariant::fromValue(r);
    return out;
}

// Three cases: from the deck it returns to the tab with its stack kept, from another tab it
// switches with the stack kept, and a repeated choice of the visible tab empties the stack back to
// its root.
void Ui::selectTab(int tabIndex) {
    const auto t = Tab::Value(tabIndex);
    if (hasDeckTab_ && deck_) {
        // Leaving the deck keeps the tab's path.
        setDeck(false);
        setTab(t);
        return;
    }
    if (t != tab_) {
        setTab(t);
        return;
    }
    setPath(t, {});
}

// Now Playing and the deck are closed first, as either could hide the page. A route already on top
// is not stacked twice, unlike in showInLibrary(), which appends each time.
void Ui::showInSettings(const Route &route) {
    setNowPlayingOpen(false);
    setDeck(false);
    setTab(Tab::Settings);
    const QList<Route> routes = paths_.value(Tab::Settings);
    if (!routes.isEmpty() && routes.last() == route)
        return;
    setPath(Tab::Settings, routes + QList<Route>{route});
}

void Ui::showInLibrary(const Route &route) {
    setNowPlayingOpen(false);
    setDeck(false);
    const Tab::Value target = home();
    setTab(target);
    setPath(target, paths_.value(target) + QList<Route>{route});
}

// Library can be missing from the layout or displaced by the deck; then the first visible tab
// stands in, and Settings if there is none.
Tab::Value Ui::home() const {
    if (tabs_.contains(Tab::Library))
        return Tab::Library;
    return tabs_.isEmpty() ? Tab::Settings : tabs_.first();
}

void Ui::openDownloads() {
    if (tabs_.contains(Tab::Downloads))
        selectTab(Tab::Downloads);
    else
        push(Route::of(Route::Downloads));
}

void Ui::ensureValidTab() {
    if (tabs_.contains(tab_))
        return;
    setTab(tabs_.isEmpty() ? Tab::Settings : tabs_.first());
}

QVariantList Ui::tabsForQml() const {
    QVariantList out;
    for (Tab::Value t : tabs_)
        out << int(t);
    return out;
}

void Ui::openNowPlaying() {
    if (!split_)
        setNowPlayingOpen(true);
}

void Ui::showDeck(std::optional<DeckPage::Value> page) {
    setDeck(true);
    if (page)
        setDeckPage(*page);
}

// The first upright, unsplit report with a trailing inset above duoInset marks the device as duo.
// That is saved and not undone here, so later starts know it at once. The lock is requested on
// every call, detected or not.
void Ui::sawInsets(double trailing, bool upright) {
    if (!duo_ && upright && !split_ && trailing > duoInset) {
        duo_ = true;
        settings_->setValue(kDuoSeen, true);
        refresh();
    }
    lockOrientation();
}

int Ui::wantedMask() const { return split_ || unfolded_ ? Orientation::landscape : Orientation::portrait; }

void Ui::lockOrientation() {
    // Devices with none of these states rotate freely, and the lock is applied without delay.
    if (!duo_ && !split_ && !unfolded_) {
        orientation_->lock(Orientation::allButUpsideDown, lockRetries);
        return;
    }
    const int mask = wantedMask();
    // Each delayed request takes a new number: after three quick calls numbered 1, 2 and 3, the
    // first two find lockGen_ at 3 and give up.
    const quint64 gen = ++lockGen_;
    // Folding and unfolding report in bursts; only the last request, still matching, applies.
    delays_.after(lockDelayMs, this, [this, gen, mask] {
        // The number alone is not enough, because the immediate path above does not raise it. On a
        // device not marked duo, unfolding and folding again leaves the landscape request with the
        // current number; the mask, now portrait, stops it.
        if (lockGen_ != gen || wantedMask() != mask)
            return;
        writeLog(QStringLiteral("lock ") %
                 (mask == Orientation::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")) %
                 QStringLiteral(" split=") % flag(split_) % QStringLiteral(" unfolded=") % flag(unfolded_));
        orientation_->lock(mask, lockRetries);
    });
}

// Entering a split closes the full Now Playing screen, since openNowPlaying() does nothing while
// split. The Lyrics page is chosen on entry if karaoke is on; in the other cases, leaving the
// split included, a deck on Lyrics goes back to Stems.
void Ui::setSplit(bool on) {
    if (!assign(this, split_, on, &Ui::splitChanged))
        return;
    refresh();
    writeLog(QStringLiteral("split ") % flag(on));
    lockOrientation();
    if (on) {
        setNowPlayingOpen(false);
        if (player_->karaoke()) {
            setDeckPage(DeckPage::Lyrics);
            return;
        }
    }
    if (deckPage_ == DeckPage::Lyrics)
        setDeckPage(DeckPage::Stems);
}

void Ui::setUnfolded(bool on) {
    if (!assign(this, unfolded_, on, &Ui::unfoldedChanged))
        return;
    refresh();
    writeLog(QStringLiteral("unfolded ") % flag(on));
    lockOrientation();
}

void Ui::resumed() {
    lockOrientation();
    // The away flag is read before it is cleared, so Now Playing opens only on a return from the
    // background and not on each activation.
    if (away_)
        showPlayingFolded();
    setAway(false);
}

void Ui::showPlayingFolded() {
    auto due = [this] { return folded_ && !nowPlayingOpen_ && player_->hasCurrent(); };
    if (!due())
        return;
    // The condition is tested again after the delay, as the device may have been unfolded, the
    // song ended or the screen opened meanwhile.
    delays_.after(foldedOpenDelayMs, this, [this, due] {
        if (due())
            setNowPlayingOpen(true);
    });
}

void Ui::writeLog(const QString &text) { log_->write(Log::Level::info, kOrient, text); }
