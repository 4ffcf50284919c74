#pragma once
// The listener's stem playlists, kept in "stem-playlists.json": every change is saved at once through
// one serial writer. GUI thread (coverJpeg and the static helpers: any thread).
#include "Playback/StemPlaylist.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class DebouncedFile;
class Settings;

class StemPlaylists : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // A library lookup: an album key or a search text -> tracks; may throw.
    using Lookup = std::function<QCoro::Task<QList<Track>>(QString)>;

    // Far above any real set of playlists: a larger file is moved aside rather than read.
    static constexpr qint64 maxFileBytes = qint64(64) << 20;

    // Reads "stem-playlists.json" in `dir` at once; covers live in "playlist-art" there.
    explicit StemPlaylists(const QString &dir, Clock clock = {}, QObject *parent = nullptr);
    // Writes what is still pending.
    ~StemPlaylists() override;

    // The stems the built-in presets are built over when a mix is named.
    static const QStringList &allStems();
    // "Full Mix", the built-in preset's name ("Instrumental" for Karaoke, "Acapella" for A Cappella
    // when the setting asks for it) or "Custom Mix".
    static QString label(const Mix &mix, const Settings &settings);

    // Newest created first, restored ones after.
    const QList<StemPlaylist> &lists() const { return lists_; }
    QString file() const;
    QString artDirectory() const { return artDir_; }

    StemPlaylist create(const QString &title, const QList<Track> &tracks, const Mix &mix);
    std::optional<StemPlaylist> list(const QString &id) const;
    void add(const QString &id, const QList<Track> &tracks, const Mix &mix);
    void rename(const QString &id, const QString &title);
    void setItems(const QString &id, const QList<StemPlaylistItem> &items);
    void setMix(const QString &id, const QString &item, const Mix &mix);
    void remove(const QString &id, const QString &item);
    // Also removes its local cover, unless another playlist names that file too.
    void deletePlaylist(const QString &id);
    // Replaces playlists of a known id in place and appends the others; dates stay as given.
    int restore(const QList<StemPlaylist> &playlists);
    // A cover file name no other cover has: `stem`, a random suffix and ".jpg".
    static QString freshCoverName(const QString &stem);

    // The JPEG to store for picked picture data: within 2000 pixels on the longer side, quality 85; a JPEG
    // already within that size as it is. None when the data is not a picture (or too large to decode).
    static std::optional<QByteArray> coverJpeg(const QByteArray &image);
    // Makes the picture the playlist's cover, a new file in "playlist-art"; the conversion and the write
    // run on a pool thread. False, with nothing left on disk, when the playlist is unknown or goes meanwhile,
    // the data is not a picture or the write fails.
    QCoro::Task<bool> setPhotoArt(QString id, QByteArray data);
    // A track's thumb or a local one as the cover; none: automatic. A replaced local cover's file goes.
    void setArt(const QString &id, const std::optional<QString> &thumb);

    // Finds every stored track again in the library (by rating key, file path, then folded title, artist and
    // album) and replaces stale copies; each album is asked once, each title searched at most once, and a
    // failed lookup only leaves its entries unmatched. Entries are matched again by playlist id and entry
    // uid after the last wait, so what the listener changed meanwhile stays. True when a track was replaced.
    QCoro::Task<bool> refresh(Lookup albumTracks, Lookup search = {});
    // Without regard to case and diacritics, spaces and tabs at both ends dropped, no locale.
    static QString fold(const QString &text);

    // Returns once the file holds the latest change (tests, shutdown).
    void flush();
    // Completed replacements of the file.
    int writes() const;

signals:
    void listsChanged();

private:
    QDateTime now() const;
    void setLists(QList<StemPlaylist> lists);
    // Applies `change` to the first playlist with `id`, marks it updated and saves; false when unknown.
    bool edit(const QString &id, const std::function<void(StemPlaylist &)> &change);
    void save();
    void load();
    // The candidate that is `stored`: same rating key, same file, same folded title, artist and album,
    // same folded title and artist, in that order of preference.
    static std::optional<Track> pick(const Track &stored, const QList<Track> &candidates);
    // Deletes the file of a local thumb that no playlist names any more; a failure leaves it behind.
    void removeLocalArt(const std::optional<QString> &thumb) const;
    QList<StemPlaylistItem> entries(const QList<Track> &tracks, const Mix &mix) const;

    const QString dir_;
    const QString artDir_;
    Clock clock_;
    QList<StemPlaylist> lists_;
    std::unique_ptr<DebouncedFile> writer_; // the one writer of "stem-playlists.json"
};
