/*
 * Stands in for the player behind PlayerPort: a call made through the port is logged in `calls`
 * (an insertion in `inserts`), then changes the fields the getters read and emits the matching
 * signal. Setters such as setCurrent, setStems and setPlayWhenReady change the same fields without
 * logging, so a test can prepare a state and then compare `calls` with what the screen asked for.
 * Queue edits work on a copy and end in setQueue, which keeps the queue, the index and the current
 * key in step. Nothing plays and no time passes: the position moves when seek or setPosition sets
 * it.
 */
#pragma once
// A player port driven by the test: its values are set by hand; its mixer and transport calls change
// what the screen would see as the player's do, and are logged in `calls`. Test thread.
#include "UI/Components/services/PlayerPort.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

class FakePlayer final : public PlayerPort {
public:
    using PlayerPort::PlayerPort;
    QString currentKey() const override { return key_; }
    QString currentThumb() const override { return thumb_; }
    bool playWhenReady() const override { return playing_; }
    bool karaoke() const override { return karaoke_; }
    SourceKind source() const override { return source_; }
    QStringList stemNames() const override { return stems_; }
    Mix mix() const override { return mix_; }
    std::optional<Mix> songMix() const override { return songMix_; }
    // With no source set by setLevels the answer is false and `out` is left as it was; otherwise
    // the test's function fills it and decides the answer.
    bool levelsNow(std::vector<float> &out) const override {
        if (levels_)
            return levels_(out);
        return false;
    }
    // The level is logged as it was asked for, before the range is applied: 1.5 is logged as 1.5
    // and stored as 1.
    void setStemLevel(const QString &stem, float level) override {
        calls << QStringLiteral("level %1 %2").arg(stem).arg(double(level));
        // NaN has to be caught here because std::clamp hands it back unchanged; the call stays in
        // the log, but the mix is not touched and no signal goes out.
        if (std::isnan(level))
            return;
        mix_[stem].level = std::clamp(level, 0.f, 1.f);
        emit mixStateChanged();
    }
    void toggleMute(const QString &stem) override {
        calls << QStringLiteral("mute ") + stem;
        mix_[stem].muted = !mix_[stem].muted;
        emit mixStateChanged();
    }
    void toggleSolo(const QString &stem) override {
        calls << QStringLiteral("solo ") + stem;
        mix_[stem].solo = !mix_[stem].solo;
        emit mixStateChanged();
    }
    // An empty `mix` removes the song's own mix. The live mix stays as it is in both cases;
    // applyMix is the call that replaces it.
    void setSongMix(const std::optional<Mix> &mix) override {
        calls << (mix ? QStringLiteral("save song mix") : QStringLiteral("remove song mix"));
        songMix_ = mix;
        emit mixStateChanged();
    }
    void applyMix(const Mix &mix) override {
        calls << QStringLiteral("apply");
        mix_ = mix;
        emit mixStateChanged();
    }

    // The song as the test sets it up.
    void setStems(SourceKind source, const QStringList &stems, const Mix &mix = {},
                  const std::optional<Mix> &songMix = std::nullopt) {
        // The four values are stored before the one signal, so a slot that reads them back sees
        // the new song whole.
        source_ = source;
        stems_ = stems;
        mix_ = mix;
        songMix_ = songMix;
        emit mixStateChanged();
    }
    void setLevels(std::function<bool(std::vector<float> &)> levels) { levels_ = std::move(levels); }
    OutputHealth outputHealth() const override { return health_; }
    void setOutputHealth(const OutputHealth &h) {
        health_ = h;
        emit outputHealthChanged();
    }
    // Grows in call order. The mix calls use short words, as in "mute vocals", while the transport
    // and queue calls carry the method's name and arguments, as in "seek 5000". Insertions are
    // found in `inserts` instead.
    QStringList calls;
    // The song made of the key, thumb and now-playing values the test set, over `track` when given.
    // A queue set by the test gives its current item's song.
    std::optional<Track> currentTrack() const override {
        // A valid queue index wins over the key, thumb and title set by hand; these count while
        // the index is -1 or past the end.
        if (index_ >= 0 && index_ < queue_.size())
            return queue_[index_].track;
        if (key_.isEmpty())
            return std::nullopt;
        // Works on a copy, so `track` keeps what the test gave it. An empty value does not blank a
        // field: the one from `track` shows through.
        Track t = track;
        t.ratingKey = key_;
        if (!thumb_.isEmpty())
            t.thumb = thumb_;
        if (!title().isEmpty())
            t.title = title();
        if (!artist().isEmpty())
            t.artist = artist();
        if (!artistKey().isEmpty())
            t.artistKey = artistKey();
        return t;
    }
    Track track;
    int index() const override { return index_; }
    int queueLength() const override { return int(queue_.size()); }
    void insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) override {
        // An `at` outside the queue is brought to the nearer end: with 3 items, 10 becomes 3 and
        // -1 becomes 0.
        const int pos = std::clamp(at, 0, int(queue_.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            QueueItem item;
            item.uid = ++lastUid_;
            item.track = tracks[i];
            // `mixes` may be shorter than `tracks`; the tracks beyond its end get no mix of their
            // own.
            item.mix = mixes && i < mixes->size() ? std::optional<Mix>(mixes->at(i)) : std::nullopt;
            queue_.insert(pos + i, item);
        }
        // Items put at or before the current one push it back: with index 2, three tracks inserted
        // at 2 make it 5. The same item stays current, so setCurrent is not needed, and an index
        // of -1 stays -1.
        if (index_ >= 0 && pos <= index_)
            index_ += int(tracks.size());
        // This is the position after clamping, not the one the caller passed.
        inserts << pos;
        emit queueChanged();
    }
    // The queue's tracks and their own mixes.
    QList<Track> queuedTracks() const {
        QList<Track> out;
        for (const QueueItem &item : queue_)
            out << item.track;
        return out;
    }
    QList<std::optional<Mix>> queuedMixes() const {
        QList<std::optional<Mix>> out;
        for (const QueueItem &item : queue_)
            out << item.mix;
        return out;
    }
    // Looks in the mixes given through setSavedMix, which are apart from songMix_ and from the
    // mixes the queue items carry.
    std::optional<Mix> savedMix(const QString &key) const override {
        const auto it = saved_.constFind(key);
        return it == saved_.cend() ? std::nullopt : std::optional<Mix>(*it);
    }

    // Moves the index silently: no signal, and currentKey() keeps its value although
    // currentTrack() now reads the item at the new index. setQueue changes them together.
    void setIndex(int index) { index_ = index; }
    void setLiveMix(const Mix &mix) {
        mix_ = mix;
        emit mixStateChanged();
    }
    void setSavedMix(const QString &key, const std::optional<Mix> &mix) {
        if (mix)
            saved_.insert(key, *mix);
        else
            saved_.remove(key);
        emit songMixesChanged();
    }

    qint64 positionMs() const override { return position_; }
    // The call is logged even when already playing, but the signal goes out only when the state
    // changes; pause() works the same way.
    void play() override {
        record(QStringLiteral("play"));
        setPlayWhenReady(true);
    }
    void pause() override {
        record(QStringLiteral("pause"));
        setPlayWhenReady(false);
    }
    // The skips are logged and nothing more, so the index and the current song stay put until the
    // test moves them.
    void next() override { record(QStringLiteral("next")); }
    void previous() override { record(QStringLiteral("previous")); }
    void nextAlbum() override { record(QStringLiteral("nextAlbum")); }
    void toggleShuffle() override {
        record(QStringLiteral("toggleShuffle"));
        // setTransport takes the four transport values together, so the three that do not change
        // are passed back as they are.
        setTransport(buffering(), !shuffle(), repeatMode(), speed());
    }
    void cycleRepeat() override {
        record(QStringLiteral("cycleRepeat"));
        // Runs 0, 1, 2 and back to 0.
        setTransport(buffering(), shuffle(), (repeatMode() + 1) % 3, speed());
    }
    void setSpeed(double s) override {
        record(QStringLiteral("setSpeed %1").arg(s));
        setTransport(buffering(), shuffle(), repeatMode(), s);
    }
    void setMaster(double level) override {
        record(QStringLiteral("setMaster %1").arg(level));
        setMasterValue(level);
    }
    void seek(qint64 ms) override {
        record(QStringLiteral("seek %1").arg(ms));
        // Stored without a range check and without a signal.
        position_ = ms;
    }
    // Logs and then changes the state; setKaraokeState makes the same change without leaving an
    // entry in `calls`.
    void setKaraoke(bool on) override {
        record(QStringLiteral("setKaraoke %1").arg(on ? "true" : "false"));
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }

    void setKaraokeVocals(int vocals) override { record(QStringLiteral("setKaraokeVocals %1").arg(vocals)); }
    void setKaraokeSoftDb(int db, bool engage) override {
        record(QStringLiteral("setKaraokeSoftDb %1 %2").arg(db).arg(engage ? "true" : "false"));
    }

    // The queue, with the player's own rules for its edits.
    QList<QueueItem> queue() const override { return queue_; }
    // `positionMs` and `play` end up in the log entry alone: position_ and the playing state are
    // not changed by a load.
    void load(int index, qint64 positionMs, bool play) override {
        record(QStringLiteral("load %1 %2 %3").arg(index).arg(positionMs).arg(play ? "true" : "false"));
        // An index out of range is still logged, then ignored, as in move() and removeAt().
        if (index < 0 || index >= queue_.size())
            return;
        setQueue(queue_, index);
    }
    void move(int from, int to) override {
        record(QStringLiteral("move %1 %2").arg(from).arg(to));
        if (from == to || from < 0 || to < 0 || from >= queue_.size() || to >= queue_.size())
            return;
        QList<QueueItem> q = queue_;
        q.move(from, to);
        // The index follows the current item, not the slot. With index 2, moving 0 to 3 takes an
        // item from before it to after it, so it becomes 1; moving 3 to 0 makes it 3; moving 2 to
        // 0 makes it 0.
        int i = index_;
        if (from == index_)
            i = to;
        else if (from < index_ && to >= index_)
            --i;
        else if (from > index_ && to <= index_)
            ++i;
        setQueue(q, i);
    }
    void removeAt(int index) override {
        record(QStringLiteral("removeAt %1").arg(index));
        if (index < 0 || index >= queue_.size())
            return;
        QList<QueueItem> q = queue_;
        q.removeAt(index);
        // Removing an item before the current one shifts the index down by one. Removing the
        // current one keeps the index, so the item that followed becomes current; if it was the
        // last of 3, min(2, 1) gives 1, the new last. An emptied queue gives -1.
        int i = index_;
        if (q.isEmpty())
            i = -1;
        else if (index < index_)
            --i;
        else if (index == index_)
            i = std::min(index, int(q.size()) - 1);
        setQueue(q, i);
    }
    void clearUpNext() override {
        record(QStringLiteral("clearUpNext"));
        if (index_ < 0)
            return;
        // Keeps the items up to and including the current one; with no current item the queue is
        // left whole.
        setQueue(queue_.mid(0, index_ + 1), index_);
    }
    // Sets the queue and index as the player would; the current key follows the item at `index`.
    void setQueue(const QList<QueueItem> &q, int index) {
        // Queue and index are stored before setCurrent emits, so a slot on currentChanged already
        // reads the new queue.
        queue_ = q;
        index_ = index;
        if (index >= 0 && index < q.size())
            setCurrent(q[index].track.ratingKey, q[index].track.thumb.value_or(QString()));
        else
            setCurrent({});
        // Sent even if the current song is the same, since the order or the length may differ.
        emit queueChanged();
    }
    // `n` queue items with uids 1...n, titled "Song <uid>".
    static QList<QueueItem> items(int n, qint64 firstUid = 1) {
        QList<QueueItem> out;
        for (int i = 0; i < n; ++i) {
            QueueItem item;
            item.uid = firstUid + i;
            item.track.ratingKey = QStringLiteral("k%1").arg(item.uid);
            item.track.title = QStringLiteral("Song %1").arg(item.uid);
            // The artist repeats with a period of seven: uids 1 and 8 both get "Artist 1".
            item.track.artist = QStringLiteral("Artist %1").arg(item.uid % 7);
            out << item;
        }
        return out;
    }

    void clearCalls() { calls.clear(); }

    void setCurrent(const QString &key, const QString &thumb = {}) {
        // A change of the thumb alone is also a change of the current song.
        if (key == key_ && thumb == thumb_)
            return;
        key_ = key;
        thumb_ = thumb;
        emit currentChanged();
    }
    void setPlayWhenReady(bool on) {
        if (on != playing_) {
            playing_ = on;
            emit playWhenReadyChanged();
        }
    }
    void setKaraokeState(bool on) {
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }
    void report(const QString &text) { emit message(text); }
    void setPosition(qint64 ms) { position_ = ms; }

    // The now-playing values, as the player's adapter would set them.
    using PlayerPort::setBadge;
    using PlayerPort::setBars;
    using PlayerPort::setDurationValue;
    using PlayerPort::setMasterValue;
    using PlayerPort::setRoute;
    using PlayerPort::setTrack;
    using PlayerPort::setTransport;

    QList<int> inserts; // the position of each insertion

private:
    void record(const QString &call) { calls << call; }

    QString key_, thumb_;
    // -1 means no current item; currentTrack() then builds the song from the values set by hand.
    int index_ = -1;
    QHash<QString, Mix> saved_;
    bool playing_ = false, karaoke_ = false;
    SourceKind source_ = SourceKind::None;
    QStringList stems_;
    Mix mix_;
    std::optional<Mix> songMix_;
    std::function<bool(std::vector<float> &)> levels_;
    OutputHealth health_;
    qint64 position_ = 0;
    QList<QueueItem> queue_;
    // insert() raises this before use, so the first inserted item gets 100001, clear of the low
    // uids items() gives by default.
    qint64 lastUid_ = 100000;
};
