#pragma once
// The saved song mixes by rating key ("song-mixes.json"): read at construction, each change handed to the
// file's serial writer. GUI thread; the encoding and the write run on the writer.
#include "Playback/StemSetting.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class DebouncedFile;

class SongMixStore {
public:
    // Far above any real set of song mixes: a larger file is moved aside unread.
    static constexpr qint64 maxBytes = qint64(64) << 20;
    // Reads `file`; one that does not read starts empty and is kept aside, as the next write would lose it.
    explicit SongMixStore(const QString &file);
    // Writes what was handed over.
    ~SongMixStore();
    SongMixStore(const SongMixStore &) = delete;
    SongMixStore &operator=(const SongMixStore &) = delete;

    const QHash<QString, Mix> &all() const { return mixes_; }
    bool contains(const QString &ratingKey) const { return mixes_.contains(ratingKey); }
    std::optional<Mix> find(const QString &ratingKey) const;
    // Grows with every change.
    int revision() const { return revision_; }

    // Saves `mix` for a song, or with none removes its mix; false when nothing changed.
    bool set(const QString &ratingKey, const std::optional<Mix> &mix);
    // Stores every mix of `mixes` over what was kept; false when it holds none.
    bool merge(const QHash<QString, Mix> &mixes);

    // Blocks until handed-over writes are done (tests); how many writes of the file there were.
    void waitForWrites();
    int writes() const;

private:
    void save();

    QHash<QString, Mix> mixes_;
    int revision_ = 0;
    std::unique_ptr<DebouncedFile> writer_;
};
