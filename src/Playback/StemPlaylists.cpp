#include "Playback/StemPlaylists.h"

#include "Core/AsideCopy.h"
#include "Core/AtomicFile.h"
#include "Core/DebouncedFile.h"
#include "Core/Jpeg.h"
#include "Core/Settings.h"
#include "Core/StoreFile.h"
#include "Core/StrictJson.h"
#include "Playback/MixPresets.h"
#include "Plex/LocalArt.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const QString kTag = QStringLiteral("stemplaylists");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

constexpr int maxCoverSide = 2000;
constexpr int coverQuality = 85;

// The size a picture of `size` is stored at: the longer side at most 2000, halves rounded away from zero.
QSize coverSize(const QSize &size) {
    const int longer = std::max(size.width(), size.height());
    const double factor = longer <= 1 ? 1.0 : std::min(double(maxCoverSide) / longer, 1.0);
    return QSize(int(std::lround(size.width() * factor)), int(std::lround(size.height() * factor)));
}
} // namespace

StemPlaylists::StemPlaylists(const QString &dir, Clock clock, QObject *parent)
    : QObject(parent), dir_(dir), artDir_(QDir(dir).filePath(QStringLiteral("playlist-art"))), clock_(std::move(clock)),
      // No delay: every change reaches the disk at once; a snapshot a newer one overtook is skipped.
      writer_(std::make_unique<DebouncedFile>(QDir(dir).filePath(QStringLiteral("stem-playlists.json")),
                                              QStringLiteral("stem-playlists"), std::chrono::milliseconds(0))) {
    load();
}

StemPlaylists::~StemPlaylists() = default;

const QStringList &StemPlaylists::allStems() {
    static const QStringList stems{QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                                   QStringLiteral("guitar"), QStringLiteral("piano"), QStringLiteral("other")};
    return stems;
}

QString StemPlaylists::label(const Mix &mix, const Settings &settings) {
    const Mix normal = MixPresets::normalized(mix);
    if (normal.isEmpty())
        return QStringLiteral("Full Mix");
    const std::optional<MixPreset> preset = MixPresets::current(allStems(), normal);
    if (!preset)
        return QStringLiteral("Custom Mix");
    if (preset->name == MixPresets::karaoke().name)
        return QStringLiteral("Instrumental");
    if (preset->name == u"A Cappella" && settings.acapella())
        return QStringLiteral("Acapella");
    return preset->name;
}

QString StemPlaylists::file() const { return writer_->path(); }

QDateTime StemPlaylists::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

void StemPlaylists::load() {
    const std::optional<QByteArray> read = StoreFile::read(file(), maxFileBytes, kTag);
    if (!read)
        return; // none yet, or unreadable: an empty store
    const QByteArray &bytes = *read;
    if (auto lists = strictjson::decodeList<StemPlaylist>(bytes)) {
        lists_ = std::move(*lists);
        return;
    }
    // Empty, like a missing file; the copy keeps the listener's playlists from the next save.
    AsideCopy::keep(file(), bytes, kTag);
}

void StemPlaylists::setLists(QList<StemPlaylist> lists) {
    if (lists == lists_)
        return;
    lists_ = std::move(lists);
    emit listsChanged();
}

void StemPlaylists::save() {
    // The copy is taken here; encoding runs on the writer thread.
    writer_->save([snapshot = lists_] { return strictjson::encodeList(snapshot); });
}

void StemPlaylists::flush() { writer_->flush(); }

int StemPlaylists::writes() const { return writer_->writes(); }

bool StemPlaylists::edit(const QString &id, const std::function<void(StemPlaylist &)> &change) {
    QList<StemPlaylist> next = lists_;
    const auto it = std::find_if(next.begin(), next.end(), [&](const StemPlaylist &p) { return p.id == id; });
    if (it == next.end())
        return false;
    change(*it);
    it->updated = now();
    setLists(std::move(next));
    save();
    return true;
}

QList<StemPlaylistItem> StemPlaylists::entries(const QList<Track> &tracks, const Mix &mix) const {
    const Mix normal = MixPresets::normalized(mix);
    QList<StemPlaylistItem> out;
    out.reserve(tracks.size());
    for (const Track &t : tracks)
        out.push_back(StemPlaylistItem{newUuid(), t, normal});
    return out;
}

StemPlaylist StemPlaylists::create(const QString &title, const QList<Track> &tracks, const Mix &mix) {
    StemPlaylist p;
    p.id = newUuid();
    p.title = title;
    p.items = entries(tracks, mix);
    p.created = now();
    p.updated = now();
    QList<StemPlaylist> next = lists_;
    next.prepend(p);
    setLists(std::move(next));
    save();
    return p;
}

std::optional<StemPlaylist> StemPlaylists::list(const QString &id) const {
    for (const StemPlaylist &p : lists_)
        if (p.id == id)
            return p;
    return std::nullopt;
}

void StemPlaylists::add(const QString &id, const QList<Track> &tracks, const Mix &mix) {
    edit(id, [&](StemPlaylist &p) { p.items << entries(tracks, mix); });
}

void StemPlaylists::rename(const QString &id, const QString &title) {
    edit(id, [&](StemPlaylist &p) { p.title = title; });
}

void StemPlaylists::setItems(const QString &id, const QList<StemPlaylistItem> &items) {
    edit(id, [&](StemPlaylist &p) { p.items = items; });
}

void StemPlaylists::setMix(const QString &id, const QString &item, const Mix &mix) {
    const Mix normal = MixPresets::normalized(mix);
    edit(id, [&](StemPlaylist &p) {
        for (StemPlaylistItem &e : p.items)
            if (e.uid == item)
                e.mix = normal;
    });
}

void StemPlaylists::remove(const QString &id, const QString &item) {
    edit(id, [&](StemPlaylist &p) { p.items.removeIf([&](const StemPlaylistItem &e) { return e.uid == item; }); });
}

void StemPlaylists::deletePlaylist(const QString &id) {
    QList<std::optional<QString>> covers;
    for (const StemPlaylist &p : lists_)
        if (p.id == id)
            covers << p.artThumb;
    QList<StemPlaylist> next = lists_;
    next.removeIf([&](const StemPlaylist &p) { return p.id == id; });
    setLists(std::move(next));
    save();                                            // also when nothing had that id
    for (const std::optional<QString> &cover : covers) // once it is gone, so its cover counts as unnamed
        removeLocalArt(cover);
}

int StemPlaylists::restore(const QList<StemPlaylist> &playlists) {
    if (playlists.isEmpty())
        return 0;
    QList<StemPlaylist> next = lists_;
    // By id, so a backup of thousands of playlists is put in at once rather than searched for each.
    QHash<QString, qsizetype> at;
    for (qsizetype i = next.size() - 1; i >= 0; --i)
        at.insert(next[i].id, i); // the first of a repeated id
    for (const StemPlaylist &p : playlists) {
        const auto found = at.constFind(p.id);
        if (found != at.cend()) {
            next[*found] = p;
        } else {
            at.insert(p.id, next.size());
            next.push_back(p);
        }
    }
    setLists(std::move(next));
    save();
    return int(playlists.size());
}

// ---- covers ------------------------------------------------------------------------------------------------

std::optional<QByteArray> StemPlaylists::coverJpeg(const QByteArray &image) {
    QBuffer in;
    in.setData(image);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    reader.setQuality(100); // a scaled read then scales smoothly
    // A turn by a quarter swaps the sides; the longer one and the factor stay, so the size from the header
    // serves before the turn. A large JPEG then decodes straight at its stored size.
    const QSize stored = reader.size();
    const bool large = stored.isValid() && std::max(stored.width(), stored.height()) > maxCoverSide;
    if (large)
        reader.setScaledSize(coverSize(stored));
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    if (!large && image.startsWith("\xFF\xD8") && std::max(picture.width(), picture.height()) <= maxCoverSide)
        return image; // as picked
    const QSize target = coverSize(picture.size());
    if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg = Jpeg::encode(picture, coverQuality);
    if (jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

QString StemPlaylists::freshCoverName(const QString &stem) {
    return stem + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower() + QStringLiteral(".jpg");
}

void StemPlaylists::removeLocalArt(const std::optional<QString> &thumb) const {
    if (!thumb)
        return;
    // Another playlist may name the same file (two restored from one backup): it stays while one does.
    if (std::any_of(lists_.cbegin(), lists_.cend(), [&](const StemPlaylist &p) { return p.artThumb == thumb; }))
        return;
    if (const std::optional<QUrl> file = LocalArt::url(*thumb, artDir_))
        QFile::remove(file->toLocalFile());
}

QCoro::Task<bool> StemPlaylists::setPhotoArt(QString id, QByteArray data) {
    if (!list(id) || id.contains(u'/'))
        co_return false;
    const QString name = freshCoverName(id);
    if (!LocalArt::isPlainName(name))
        co_return false;
    const QString path = QDir(artDir_).filePath(name);
    QPointer<StemPlaylists> self(this);
    // Decoding, scaling and writing a photo take long: a pool thread does it, the result comes back here.
    QFuture<bool> writing = QtConcurrent::run([data, path] {
        const std::optional<QByteArray> jpeg = coverJpeg(data);
        return jpeg && AtomicFile::write(path, *jpeg);
    });
    const bool written = co_await writing;
    if (!written)
        co_return false;
    // The playlist may have gone while the picture was written: then the new file must not stay behind.
    const std::optional<StemPlaylist> current = self ? self->list(id) : std::nullopt;
    if (!current) {
        QFile::remove(path);
        co_return false;
    }
    const QString thumb = LocalArt::prefix + name;
    edit(id, [&](StemPlaylist &p) { p.artThumb = thumb; });
    if (current->artThumb && *current->artThumb != thumb)
        removeLocalArt(current->artThumb);
    co_return true;
}

void StemPlaylists::setArt(const QString &id, const std::optional<QString> &thumb) {
    const std::optional<StemPlaylist> current = list(id);
    if (!current)
        return;
    edit(id, [&](StemPlaylist &p) { p.artThumb = thumb; });
    if (current->artThumb != thumb)
        removeLocalArt(current->artThumb);
}

// ---- refresh -----------------------------------------------------------------------------------------------

QString StemPlaylists::fold(const QString &text) {
    const QList<uint> decomposed = text.normalized(QString::NormalizationForm_D).toUcs4();
    QList<uint> kept;
    kept.reserve(decomposed.size());
    for (const uint c : decomposed)
        if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing)
            kept.push_back(c);
    QString folded =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size()).toCaseFolded();
    // Qt folds letter by letter; these fold to two letters, as full case folding and the ligatures do.
    folded.replace(u'\u00df', QLatin1String("ss"))
        .replace(u'\u00e6', QLatin1String("ae"))
        .replace(u'\u0153', QLatin1String("oe"));
    // Spaces of any width and tabs; line breaks stay.
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = folded.size();
    while (from < to && blank(folded[from]))
        ++from;
    while (to > from && blank(folded[to - 1]))
        --to;
    return folded.mid(from, to - from);
}

std::optional<Track> StemPlaylists::pick(const Track &stored, const QList<Track> &candidates) {
    const QString title = fold(stored.title);
    const QString artist = fold(stored.artist);
    const QString album = fold(stored.album);
    const std::function<bool(const Track &)> passes[] = {
        [&](const Track &t) { return t.ratingKey == stored.ratingKey; },
        [&](const Track &t) { return stored.partFile && t.partFile == stored.partFile; },
        [&](const Track &t) {
            return fold(t.title) == title && fold(t.artist) == artist &&
                   (stored.album.isEmpty() || fold(t.album) == album);
        },
        [&](const Track &t) { return fold(t.title) == title && fold(t.artist) == artist; },
    };
    for (const auto &pass : passes)
        for (const Track &t : candidates)
            if (pass(t))
                return t;
    return std::nullopt;
}

QCoro::Task<bool> StemPlaylists::refresh(Lookup albumTracks, Lookup search) {
    struct Stored {
        QString list;
        QString uid;
        Track track;
    };
    QList<Stored> stored;
    QSet<QString> albums;
    for (const StemPlaylist &p : lists_)
        for (const StemPlaylistItem &item : p.items) {
            stored.push_back({p.id, item.uid, item.track});
            if (item.track.albumKey)
                albums.insert(*item.track.albumKey);
        }
    QPointer<StemPlaylists> self(this);

    QHash<QString, QList<Track>> candidates;
    for (const QString &key : albums) {
        try {
            QCoro::Task<QList<Track>> asking = albumTracks(key);
            QList<Track> tracks = co_await std::move(asking);
            candidates.insert(key, std::move(tracks));
        } catch (...) {
            // no candidates for this album; its entries may still be found by title
        }
        if (!self)
            co_return false;
    }

    QHash<QString, QList<Track>> searched;
    struct Replacement {
        Track was;
        Track now;
    };
    QHash<std::pair<QString, QString>, Replacement> replacements; // (playlist id, entry uid)
    int unmatched = 0;
    for (const Stored &e : stored) {
        std::optional<Track> found;
        if (e.track.albumKey)
            if (const auto it = candidates.constFind(*e.track.albumKey); it != candidates.cend())
                found = pick(e.track, *it);
        if (!found && search) {
            if (!searched.contains(e.track.title)) {
                QList<Track> answer;
                try {
                    QCoro::Task<QList<Track>> asking = search(e.track.title);
                    answer = co_await std::move(asking);
                } catch (...) {
                    // counts as nothing found
                }
                if (!self)
                    co_return false;
                searched.insert(e.track.title, answer);
            }
            found = pick(e.track, searched.value(e.track.title));
        }
        if (!found) {
            ++unmatched;
            continue;
        }
        if (!found->stemKey)
            found->stemKey = e.track.stemKey;
        if (*found != e.track)
            replacements.insert({e.list, e.uid}, Replacement{e.track, *found});
    }

    // No wait from here on: the playlists as they are now, entries found by id and uid. An entry that went
    // or whose track the listener replaced meanwhile is left alone; dates stay.
    QList<StemPlaylist> next = lists_;
    bool changed = false;
    for (StemPlaylist &p : next)
        for (StemPlaylistItem &item : p.items)
            if (const auto it = replacements.constFind({p.id, item.uid});
                it != replacements.cend() && item.track == it->was) {
                item.track = it->now;
                changed = true;
            }
    const QByteArray line = QStringLiteral("[stemplaylists] refresh: %1 albums, changed=%2, unmatched=%3\n")
                                .arg(candidates.size())
                                .arg(changed ? QStringLiteral("true") : QStringLiteral("false"))
                                .arg(unmatched)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    if (changed) {
        setLists(std::move(next));
        save();
    }
    co_return changed;
}
