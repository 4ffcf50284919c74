#pragma once
// Listing pages as a server may answer them, for the tests of walks through a listing: items numbered by
// position from where the page was asked (from 0 when the server ignores the start), at most `pageSize`
// and at most what was asked, under whatever total the server claims. Each way comes with what a walk
// should make of it. Any thread (the peer's).
#include "support/FakePeer.h"

#include <QByteArray>
#include <algorithm>

struct OddPages {
    const char *name;
    int pageSize;
    QByteArray total;  // what every page claims
    bool ignoresStart; // every page from 0
    qsizetype listed;  // what the walk lists; -1: it fails at its bound
    size_t requests;   // the listing requests it makes (0: not checked)

    static constexpr const char *endless = "9000000000000000000";

    // Items from `start`, as many as this way gives for `asked`; `item` writes the one at a position.
    template <typename Item>
    QByteArray items(qint64 start, qint64 asked, Item item) const {
        const qint64 from = ignoresStart ? 0 : start;
        QByteArray out;
        for (qint64 n = from; n < from + std::min<qint64>(pageSize, asked); ++n)
            out += (out.isEmpty() ? "" : ",") + item(n);
        return out;
    }
    // A Plex section listing's answer, of items of `type` ("album", "track").
    FakeResponse plex(const FakeRequest &r, const QByteArray &type) const {
        const QByteArray list = items(r.header("X-Plex-Container-Start").toLongLong(),
                                      r.header("X-Plex-Container-Size").toLongLong(), [&](qint64 n) -> QByteArray {
                                          return R"({"ratingKey":"k)" + QByteArray::number(n) + R"(","type":")" + type +
                                                 R"(","title":"T","duration":1000})";
                                      });
        return FakeResponse::json(R"({"MediaContainer":{"size":)" + QByteArray::number(list.count("ratingKey")) +
                                  R"(,"totalSize":)" + total + R"(,"Metadata":[)" + list + "]}}");
    }
    // A Jellyfin item listing's answer, of albums.
    FakeResponse jellyfin(const FakeRequest &r) const {
        const QByteArray list =
            items(r.query.queryItemValue("StartIndex").toLongLong(), r.query.queryItemValue("Limit").toLongLong(),
                  [](qint64 n) -> QByteArray {
                      return R"({"Id":"k)" + QByteArray::number(n) + R"(","Type":"MusicAlbum","Name":"A"})";
                  });
        return FakeResponse::json(R"({"Items":[)" + list + R"(],"TotalRecordCount":)" + total + "}");
    }
};
