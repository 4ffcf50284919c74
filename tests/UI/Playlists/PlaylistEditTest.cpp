// Saving an edited server playlist: the planned calls for a table of edits, each plan replayed on a
// fake Plex server through the real client, and a failure injected at each call.
#include "UI/Playlists/PlaylistEdit.h"
#include "MenuRig.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {
using namespace menurig;
using Call = PlaylistEditCall;

// Entries named by one letter each: A is entry 1, B entry 2, ...; a lower-case letter has no entry id.
Track entry(QChar c) {
    Track t;
    t.ratingKey = QStringLiteral("k") + c.toUpper();
    t.title = QString(c.toUpper());
    if (c.isUpper())
        t.playlistItemId = c.unicode() - 'A' + 1;
    return t;
}
QList<Track> entries(const QString &letters) {
    QList<Track> out;
    for (const QChar c : letters)
        out << entry(c);
    return out;
}
Call rm(char c) { return Call{Call::Kind::Remove, c - 'A' + 1, std::nullopt}; }
Call mv(char c, char after = 0) {
    return Call{Call::Kind::Move, c - 'A' + 1, after ? std::optional<qint64>(after - 'A' + 1) : std::nullopt};
}
void PrintTo(const Call &c, std::ostream *os) {
    *os << (c.kind == Call::Kind::Remove ? "remove " : "move ") << c.itemId;
    if (c.after)
        *os << " after " << *c.after;
}

struct Case {
    const char *name;
    QString list, items, removed;
    QList<Call> want;
};
const Case kCases[] = {
    {"delete D, C to the top", "ABCD", "CAB", "D", {rm('D'), mv('C')}},
    {"walk from the front", "ABCD", "BCDA", "", {mv('B'), mv('C', 'B'), mv('D', 'C')}},
    {"reversal of four", "ABCD", "DCBA", "", {mv('D'), mv('C', 'D'), mv('B', 'C')}},
    {"last to top", "ABCDE", "EABCD", "", {mv('E')}},
    {"no change", "ABCD", "ABCD", "", {}},
    {"delete the only song", "A", "", "A", {rm('A')}},
    {"one of two entries of a song", "ABC", "AC", "B", {rm('B')}},
    {"deletions in the order made", "ABCDE", "BD", "ECA", {rm('E'), rm('C'), rm('A')}},
    // An entry without id before the moved one: the anchor is the nearest earlier entry with an id.
    {"anchor skips an id-less entry", "AbCD", "AbDC", "", {mv('D', 'A')}},
    {"id-less first, moved second", "bCD", "bDC", "", {mv('D')}},
    {"id-less entries never sent", "AbC", "CAb", "", {mv('C')}},
    // The id-less entry stays on the server, so C no longer stands second there: it moves after A.
    {"id-less deletion stays", "AbC", "AC", "b", {mv('C', 'A')}},
};

TEST(PlaylistEdit, PlansTheCalls) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planEdit(entries(c.list), entries(c.items), entries(c.removed)), c.want);
    }
}

// The same table on a fake server: after the calls the server holds the edited order, entries without
// an id aside.
struct ServerRig {
    Rig r{{FakePlex::music(QStringLiteral("1"), 1, 1, 8)}};
    QString key;
    QList<Track> loaded;
    QHash<QChar, Track> byLetter;
    int sent = 0;    // editing calls the server received
    int failAt = -1; // this editing call (from 0) answers 500

    explicit ServerRig(const QString &list) {
        const QStringList songs = r.sectionSongs();
        QStringList keys;
        for (qsizetype i = 0; i < list.size(); ++i)
            keys << songs.at(i);
        key = r.fake->addPlaylist(QStringLiteral("Edit me"), keys);
        r.peer.route("*", QStringLiteral("/playlists/*"), [this](const FakeRequest &req) {
            if (req.method == "PUT" || req.method == "DELETE") {
                if (sent++ == failAt)
                    return FakeResponse::code(500);
            }
            return r.fake->answer(req);
        });
        loaded = await(r.plex->playlistTracks(r.tag(key)));
        for (qsizetype i = 0; i < list.size(); ++i) {
            Track t = loaded.at(i);
            if (list.at(i).isLower())
                t.playlistItemId.reset();
            byLetter.insert(list.at(i).toUpper(), t);
        }
        for (qsizetype i = 0; i < list.size(); ++i)
            loaded[i] = byLetter.value(list.at(i).toUpper());
    }
    QList<Track> pick(const QString &letters) const {
        QList<Track> out;
        for (const QChar c : letters)
            out << byLetter.value(c.toUpper());
        return out;
    }
    PlaylistRoute route() {
        return [this] { return r.plex->route(r.tag(key)); };
    }
    // The server's entry ids in order, of those that `of` names.
    QList<qint64> serverIds(const QList<Track> &of) const {
        QSet<qint64> wanted;
        for (const Track &t : of)
            if (t.playlistItemId)
                wanted.insert(*t.playlistItemId);
        QList<qint64> out;
        for (const qint64 id : r.fake->playlistEntryIds(key))
            if (wanted.contains(id))
                out << id;
        return out;
    }
};

QList<qint64> idsOf(const QList<Track> &tracks) {
    QList<qint64> out;
    for (const Track &t : tracks)
        if (t.playlistItemId)
            out << *t.playlistItemId;
    return out;
}

TEST(PlaylistEdit, ReplayedOnTheServer) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ServerRig s(c.list);
        const QList<Track> items = s.pick(c.items);
        const QList<Call> calls = planEdit(s.loaded, items, s.pick(c.removed));
        EXPECT_NO_THROW(await(sendEdit(s.route(), calls)));
        EXPECT_EQ(s.sent, calls.size());
        EXPECT_EQ(s.serverIds(items), idsOf(items));
        // Only what was deleted with an id is gone.
        EXPECT_EQ(s.r.fake->playlistEntryIds(s.key).size(), c.list.size() - idsOf(s.pick(c.removed)).size());
    }
}

TEST(PlaylistEdit, StopsAtTheFirstFailure) {
    // Reversal of four: three moves; each one fails in turn.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ServerRig s(QStringLiteral("ABCD"));
        s.failAt = k;
        const QList<Call> calls = planEdit(s.loaded, s.pick(QStringLiteral("DCBA")), {});
        ASSERT_EQ(calls.size(), 3);
        bool threw = false;
        try {
            await(sendEdit(s.route(), calls));
        } catch (const AppError &) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(s.sent, k + 1); // nothing after the failure
        // The calls before it stay done: the server holds the partial walk.
        QList<Track> expect = s.loaded;
        const QList<Track> items = s.pick(QStringLiteral("DCBA"));
        for (int i = 0; i < k; ++i) {
            expect.removeIf([&](const Track &t) { return t.playlistItemId == items.at(i).playlistItemId; });
            expect.insert(i, items.at(i));
        }
        EXPECT_EQ(s.serverIds(s.loaded), idsOf(expect));
    }
}

TEST(PlaylistEdit, NoServerFailsAsNotSignedIn) {
    const QList<Call> calls{mv('B')};
    try {
        await(sendEdit([] { return std::nullopt; }, calls));
        ADD_FAILURE() << "no failure";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not signed in to a music server"));
    }
}

} // namespace
