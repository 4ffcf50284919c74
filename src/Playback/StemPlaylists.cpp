#include "Playback/StemPlaylists.h"

#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Core/Settings.h"
#include "Core/StrictJson.h"
#include "Playback/MixPresets.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {
const QString kTag = QStringLiteral("stemplaylists");

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }
} // namespace

StemPlaylists::StemPlaylists(const QString &dir, Clock clock, QObject *parent)
    : QObject(parent), dir_(dir), artDir_(QDir(dir).filePath(QStringLiteral("playlist-art"))),
      clock_(std::move(clock)),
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
    QFile f(file());
    if (!f.open(QIODevice::ReadOnly))
        return; // none yet, or unreadable: an empty store
    const QByteArray bytes = f.readAll();
    f.close();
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
    QList<StemPlaylist> next = lists_;
    next.removeIf([&](const StemPlaylist &p) { return p.id == id; });
    setLists(std::move(next));
    save(); // also when nothing had that id
}

int StemPlaylists::restore(const QList<StemPlaylist> &playlists) {
    if (playlists.isEmpty())
        return 0;
    QList<StemPlaylist> next = lists_;
    for (const StemPlaylist &p : playlists) {
        const auto it = std::find_if(next.begin(), next.end(), [&](const StemPlaylist &q) { return q.id == p.id; });
        if (it != next.end())
            *it = p;
        else
            next.push_back(p);
    }
    setLists(std::move(next));
    save();
    return int(playlists.size());
}
