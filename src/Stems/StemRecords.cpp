#include "Core/LenientObject.h"
#include "Core/LenientTake.h"
#include "Stems/StemEntry.h"
#include "Stems/StemFile.h"
#include "Stems/StemIndexFile.h"

#include <QSet>

namespace {

// The texts that come again in entry after entry (stem names, their files, the model) kept once and
// shared, rather than once per entry: a third of a large index's records. Only the first few hundred
// different texts are kept, so an index whose texts all differ costs what it did.
class SharedTexts {
public:
    void share(QString &text) {
        if (text.isEmpty())
            return;
        if (const auto it = seen_.constFind(text); it != seen_.cend())
            text = *it;
        else if (seen_.size() < most)
            seen_.insert(text);
    }
    void share(std::optional<QString> &text) {
        if (text)
            share(*text);
    }

private:
    static constexpr qsizetype most = 512;
    QSet<QString> seen_;
};

} // namespace

std::optional<StemFile> StemFile::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    StemFile f;
    f.name = o->text(u"name");
    f.file = o->text(u"file");
    f.size = o->int64(u"size").value_or(0);
    f.mtime = o->int64(u"mtime").value_or(0);
    return f;
}

std::optional<StemEntry> StemEntry::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    StemEntry e;
    e.key = o->text(u"key");
    e.source = o->text(u"source");
    e.duration = o->real(u"duration");
    e.samplerate = o->int64(u"samplerate");
    e.model = o->str(u"model");
    e.finished = o->real(u"finished");
    e.stems = o->list<StemFile>(u"stems");
    return e;
}

std::optional<StemIndexFile> StemIndexFile::decode(const QByteArray &body) {
    // Read a slice at a time, each entry's JSON let go as soon as it is read.
    QJsonValue rest;
    SharedTexts shared;
    auto read = [&shared](const QJsonValue &v) {
        std::optional<StemEntry> e = StemEntry::fromJson(v);
        if (e) {
            shared.share(e->model);
            for (StemFile &f : e->stems) {
                shared.share(f.name);
                shared.share(f.file);
            }
        }
        return e;
    };
    std::optional<QList<StemEntry>> tracks = lenient::takeAnswer<StemEntry>(body, QLatin1String("tracks"), read, rest);
    if (!tracks || !rest.isObject())
        return std::nullopt;
    StemIndexFile f;
    f.version = LenientObject(rest.toObject()).int64(u"version").value_or(1);
    f.tracks = std::move(*tracks);
    return f;
}
