// The player's saved song mixes ("song-mixes.json"): read at construction, written by their serial
// writer. GUI thread.
#include "Playback/PlaybackManager.h"

#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Playback/MixPresets.h"

#include <QFile>
#include <QJsonDocument>

void PlaybackManager::readSongMixes() {
    QFile f(songMixFile_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    f.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    bool ok = error.error == QJsonParseError::NoError && doc.isObject();
    QHash<QString, Mix> mixes;
    if (ok) {
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); ok && it != o.end(); ++it) {
            auto mix = mixjson::fromJson(it.value());
            ok = mix.has_value();
            if (ok)
                mixes.insert(it.key(), *mix);
        }
    }
    if (ok) {
        songMixes_ = std::move(mixes);
        return;
    }
    // Unreadable: it counts as no song mixes, but the next save would destroy what the listener kept.
    AsideCopy::keep(songMixFile_, bytes, QStringLiteral("play"));
}

std::optional<Mix> PlaybackManager::songMix() const {
    if (!current_)
        return std::nullopt;
    const auto it = songMixes_.constFind(current_->track.ratingKey);
    return it == songMixes_.cend() ? std::nullopt : std::optional<Mix>(*it);
}

QVariant PlaybackManager::songMixFor(const QString &ratingKey) const {
    const auto it = songMixes_.constFind(ratingKey);
    return it == songMixes_.cend() ? QVariant() : QVariant::fromValue(*it);
}

void PlaybackManager::setSongMix(const std::optional<Mix> &mix) {
    if (later([=, this] { setSongMix(mix); }))
        return;
    if (!current_)
        return;
    const QString key = current_->track.ratingKey;
    if (mix)
        songMixes_.insert(key, *mix);
    else if (!songMixes_.remove(key))
        return;
    ++songMixesRevision_;
    emit songMixesChanged();
    saveSongMixes();
}

void PlaybackManager::importSongMixes(const QHash<QString, Mix> &mixes) {
    if (later([=, this] { importSongMixes(mixes); }))
        return;
    if (mixes.isEmpty())
        return;
    for (auto it = mixes.cbegin(); it != mixes.cend(); ++it)
        songMixes_.insert(it.key(), it.value());
    ++songMixesRevision_;
    emit songMixesChanged();
    saveSongMixes();
    if (const auto mix = songMix())
        applyMix(*mix);
}

void PlaybackManager::saveSongMixes() {
    // The copy is taken here, on the GUI thread; the encoding runs on the writer.
    songMixWriter_->save([snapshot = songMixes_] {
        QJsonObject o;
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
            o.insert(it.key(), mixjson::toJson(it.value()));
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    });
}

void PlaybackManager::waitForSongMixWrites() { songMixWriter_->flush(); }

int PlaybackManager::songMixWrites() const { return songMixWriter_->writes(); }
