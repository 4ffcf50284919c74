#pragma once
// The menus' and the add-to-playlist sheet's services over real parts: a Plex client on a fake Plex
// server, a stem server client on a fake stem server, stem playlists in a temp dir, the navigation state
// and its presenter on a hand-driven clock; the player and the library facts are the test's. Test thread.
#include "Core/Http.h"
#include "Core/Settings.h"
#include "Playback/StemPlaylists.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/TaggedKey.h"
#include "Stems/StemServer.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UiRig.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"

#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

namespace menurig {
using testutil::await;
using testutil::spinUntil;

inline QStringList titles(const QList<SheetAction> &actions) {
    QStringList out;
    for (const SheetAction &a : actions)
        out << a.title;
    return out;
}

inline Track song(const QString &key, const QString &album = QStringLiteral("al"),
                  const QString &artist = QStringLiteral("ar")) {
    Track t;
    t.ratingKey = key;
    t.title = QStringLiteral("Song ") + key;
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    if (!album.isEmpty())
        t.albumKey = album;
    if (!artist.isEmpty())
        t.artistKey = artist;
    t.partFile = QStringLiteral("/srv/") + key + QStringLiteral(".flac");
    return t;
}

struct Rig : UiRig {
    FakePeer peer;
    std::unique_ptr<FakePlex> fake;
    FakeStemServer stemFake;
    Http http{6, 30, QString()};
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    StemPlaylists lists{dir.filePath(QStringLiteral("lists"))};
    FakeLibraryFacts facts;
    QStringList toasts; // text|icon, in order
    QList<SheetAction> lastActions;

    // A test's own routes may reach `fake`, which goes before the peer: the peer stops answering first.
    ~Rig() { peer.stop(); }
    explicit Rig(QList<FakePlex::Section> sections = {FakePlex::music(QStringLiteral("1"), 1, 2, 3)}) {
        FakePlex::Options o;
        o.sections = sections;
        fake = std::make_unique<FakePlex>(peer, o);
        MediaServer s;
        s.id = QStringLiteral("s1");
        s.kind = MediaServer::Kind::plex;
        s.name = QStringLiteral("Home");
        s.url = peer.base().toString() + u'/';
        s.token = o.token;
        for (const FakePlex::Section &sec : sections)
            s.sections << sec.key;
        ServerList::setServers(settings, {s});
        settings.setStemUrl(stemFake.address());
        plex = std::make_unique<PlexClient>(&http, &settings);
        stems = std::make_unique<StemServer>(&http, &settings, dir.path());
        QObject::connect(&overlays(), &Overlays::hudChanged, [this] {
            if (overlays().hud().active())
                toasts << overlays().hud().text + u'|' + overlays().hud().icon;
        });
    }
    MediaMenu menu() {
        return MediaMenu(&overlays(), &ui(), {&player, &facts, plex.get(), stems.get(), &lists, &settings});
    }
    QString tag(const QString &key) const { return tagged(key, QStringLiteral("s1")); }
    // The album, artist or playlist as the client lists it.
    Album album(int i = 0, const QString &section = QStringLiteral("1")) {
        const QString key = tag(fake->albumKeys(section).at(i));
        const QList<Album> all = await(plex->albums(QStringLiteral("titleSort")));
        for (const Album &a : all)
            if (a.ratingKey == key)
                return a;
        ADD_FAILURE() << "no album " << key.toStdString();
        return {};
    }
    Artist artist(const QString &section = QStringLiteral("1")) {
        const QString key = tag(fake->artistKeys(section).at(0));
        for (const Artist &a : await(plex->artists(QStringLiteral("titleSort"))))
            if (a.ratingKey == key)
                return a;
        ADD_FAILURE() << "no artist " << key.toStdString();
        return {};
    }
    Playlist playlist(const QString &key) {
        for (const Playlist &p : await(plex->playlists(QStringLiteral("titleSort"))))
            if (p.ratingKey == tag(key))
                return p;
        ADD_FAILURE() << "no playlist " << key.toStdString();
        return {};
    }
    QStringList sectionSongs(const QString &section = QStringLiteral("1")) const { return fake->trackKeys(section); }

    // Runs the entry of `list` titled `title`.
    void run(const QList<SheetAction> &list, const QString &title) {
        for (const SheetAction &a : list)
            if (a.title == title) {
                a.run();
                return;
            }
        ADD_FAILURE() << "no action " << title.toStdString();
    }
    // The presenter shows what follows a dismissed sheet 450 ms later.
    void later() { delays.advance(Overlays::replaceDelayMs); }
    bool toasted(const QString &text) {
        const bool seen = spinUntil([&] {
            for (const QString &t : toasts)
                if (t.section(u'|', 0, 0) == text)
                    return true;
            return false;
        });
        if (!seen) // what was shown instead says why
            ADD_FAILURE() << "toasts so far: " << toasts.join(QStringLiteral(" / ")).toStdString();
        return seen;
    }
    bool waitActions() {
        return spinUntil([&] {
            later();
            return overlays().actions().active();
        });
    }
    bool waitPrompt() {
        return spinUntil([&] {
            later();
            return overlays().prompt().active();
        });
    }
    bool waitConfirm() {
        return spinUntil([&] {
            later();
            return overlays().confirm().active();
        });
    }
    // The picker chose a photo: the cropper shows it.
    bool cropShown() {
        if (!spinUntil([&] {
                later();
                return overlays().hasPhotoPick();
            }))
            return false;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(path);
        overlays().photoChosen(QUrl::fromLocalFile(path));
        return spinUntil([&] { return overlays().crop().active(); });
    }
    void chooseAction(const QString &title) {
        const QStringList t = titles(overlays().actions().items);
        const int row = int(t.indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString() << " not in " << t.join(u", ").toStdString();
        overlays().chooseAction(row);
    }
};
} // namespace menurig
