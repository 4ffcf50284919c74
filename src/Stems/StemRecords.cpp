#include "Core/LenientObject.h"
#include "Core/LenientTake.h"
#include "Stems/StemEntry.h"
#include "Stems/StemFile.h"
#include "Stems/StemIndexFile.h"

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
    std::optional<QList<StemEntry>> tracks = lenient::takeAnswer<StemEntry>(body, QLatin1String("tracks"), rest);
    if (!tracks || !rest.isObject())
        return std::nullopt;
    StemIndexFile f;
    f.version = LenientObject(rest.toObject()).int64(u"version").value_or(1);
    f.tracks = std::move(*tracks);
    return f;
}
