#include "Playback/SongMixStore.h"

#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Core/StoreFile.h"

#include <QJsonDocument>
#include <QJsonObject>

SongMixStore::SongMixStore(const QString &file)
    // A serial writer without a wait of its own: it takes the newest snapshot handed over.
    : writer_(std::make_unique<DebouncedFile>(file, QStringLiteral("song-mixes"), std::chrono::milliseconds(0))) {
    const std::optional<QByteArray> read = StoreFile::read(file, maxBytes, QStringLiteral("play"));
    if (!read)
        return;
    const QByteArray &bytes = *read;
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
        mixes_ = std::move(mixes);
        return;
    }
    // Unreadable: it counts as no song mixes, but the next save would destroy what the listener kept.
    AsideCopy::keep(file, bytes, QStringLiteral("play"));
}

SongMixStore::~SongMixStore() = default;

std::optional<Mix> SongMixStore::find(const QString &ratingKey) const {
    const auto it = mixes_.constFind(ratingKey);
    return it == mixes_.cend() ? std::nullopt : std::optional<Mix>(*it);
}

bool SongMixStore::set(const QString &ratingKey, const std::optional<Mix> &mix) {
    if (mix)
        mixes_.insert(ratingKey, *mix);
    else if (!mixes_.remove(ratingKey))
        return false;
    save();
    return true;
}

bool SongMixStore::merge(const QHash<QString, Mix> &mixes) {
    if (mixes.isEmpty())
        return false;
    for (auto it = mixes.cbegin(); it != mixes.cend(); ++it)
        mixes_.insert(it.key(), it.value());
    save();
    return true;
}

void SongMixStore::save() {
    ++revision_;
    // The copy is taken here, on the GUI thread; the encoding runs on the writer.
    writer_->save([snapshot = mixes_] {
        QJsonObject o;
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
            o.insert(it.key(), mixjson::toJson(it.value()));
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    });
}

void SongMixStore::waitForWrites() { writer_->flush(); }

int SongMixStore::writes() const { return writer_->writes(); }
