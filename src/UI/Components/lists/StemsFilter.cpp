/*
 * Folds the two switches and the stem facts into one mode and drops the songs, albums or artists
 * that this mode rejects. Signals of the settings and the facts go through touch(), which turns a
 * burst of them into one queued changed(). The mode is not stored but worked out on each read, so
 * a list that asks before changed() arrives already gets the new answer. With no facts the index
 * counts as empty and nothing is filtered.
 */
#include "UI/Components/lists/StemsFilter.h"
#include "Core/Settings.h"
#include "UI/Components/services/LibraryFacts.h"

#include <algorithm>

StemsFilter::StemsFilter(Settings *settings, LibraryFacts *facts, QObject *parent)
    : QObject(parent), settings_(settings), facts_(facts) {
    if (settings_) {
        connect(settings_, &Settings::stemsOnlyChanged, this, &StemsFilter::touch);
        connect(settings_, &Settings::noStemsChanged, this, &StemsFilter::touch);
    }
    if (facts_) {
        indexEmpty_ = facts_->stemIndexEmpty();
        // Passes on just the flips between an empty and a filled index; the remembered value is
        // updated before touch().
        connect(facts_, &LibraryFacts::stemsChanged, this, [this] {
            if (facts_->stemIndexEmpty() != indexEmpty_) {
                indexEmpty_ = !indexEmpty_;
                touch();
            }
        });
        connect(facts_, &LibraryFacts::coverageChanged, this, &StemsFilter::touch);
    }
}

StemsFilter::Mode StemsFilter::modeOf(bool stemsOnly, bool noStems, bool indexEmpty) {
    if ((!stemsOnly && !noStems) || indexEmpty)
        return Off;
    // The store keeps them exclusive; "No Stems" decides should both ever read on.
    return noStems ? NoStems : StemsOnly;
}

// StemsOnly keeps a song when hasStems is true, NoStems when it is false: both sides of the
// comparison must agree.
bool StemsFilter::keepsSong(Mode mode, bool hasStems) { return mode == Off || hasStems == (mode == StemsOnly); }

bool StemsFilter::keepsCounted(Mode mode, bool coverageReady, std::optional<Coverage> cov) {
    if (mode == Off || !coverageReady)
        return true;
    // One stemmed song is enough: 3 of 12 passes StemsOnly and fails NoStems. Missing coverage
    // makes the left side false, so it passes NoStems alone.
    return (cov && cov->withStems >= 1) == (mode == StemsOnly);
}

StemsFilter::Mode StemsFilter::mode() const {
    return modeOf(stemsOnly(), noStems(), facts_ ? facts_->stemIndexEmpty() : true);
}

bool StemsFilter::stemsOnly() const { return settings_ && settings_->stemsOnly(); }
bool StemsFilter::noStems() const { return settings_ && settings_->noStems(); }

void StemsFilter::setStemsOnly(bool on) {
    if (settings_)
        settings_->setStemsOnly(on);
}

void StemsFilter::setNoStems(bool on) {
    if (settings_)
        settings_->setNoStems(on);
}

void StemsFilter::touch() {
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change made by a listener of changed() queues
            // another round instead of being lost.
            pending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

namespace {
template <typename T, typename Keep>
QList<T> kept(QList<T> items, Keep keep) {
    items.erase(std::remove_if(items.begin(), items.end(), [&](const T &item) { return !keep(item); }), items.end());
    return items;
}
} // namespace

QList<Track> StemsFilter::tracks(QList<Track> tracks) const {
    const Mode m = mode();
    if (m == Off || !facts_)
        return tracks;
    return kept(std::move(tracks), [&](const Track &t) { return keepsSong(m, facts_->hasStems(t)); });
}

QList<Album> StemsFilter::albums(QList<Album> albums) const {
    const Mode m = mode();
    if (m == Off || !facts_ || !facts_->coverageReady())
        return albums;
    return kept(std::move(albums),
                [&](const Album &a) { return keepsCounted(m, true, facts_->albumCoverage(a.ratingKey)); });
}

QList<Artist> StemsFilter::artists(QList<Artist> artists) const {
    const Mode m = mode();
    if (m == Off || !facts_ || !facts_->coverageReady())
        return artists;
    return kept(std::move(artists),
                [&](const Artist &a) { return keepsCounted(m, true, facts_->artistCoverage(a.ratingKey)); });
}
