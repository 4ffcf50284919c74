#pragma once
// A Jellyfin client against the fake Jellyfin on loopback. Test thread.
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/JellyfinClient.h"
#include "support/FakeJellyfin.h"
#include "support/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class JellyfinFixture : public ::testing::Test {
protected:
    // Sections "v1", "v2", ... of the given sizes (artists x 1 album x songs each, so sizes divide by 10).
    void start(const QList<FakeJellyfin::Section> &sections, quint32 seed = 7) {
        FakeJellyfin::Options o;
        o.seed = seed;
        o.sections = sections;
        fake = std::make_unique<FakeJellyfin>(peer, o);
    }
    void startWithSongs(const QList<int> &songsPerSection) {
        QList<FakeJellyfin::Section> sections;
        for (int i = 0; i < songsPerSection.size(); ++i)
            sections << FakeJellyfin::music(QStringLiteral("v%1").arg(i + 1), songsPerSection[i] / 10, 1, 10);
        start(sections);
    }

    // A signed-in record for the fake, with every music section switched on.
    MediaServer record() const {
        MediaServer s;
        s.kind = MediaServer::Kind::jellyfin;
        s.url = peer.base().toString() + QStringLiteral("/");
        s.token = fake->options().token;
        s.userId = fake->options().userId;
        s.user = fake->options().user;
        for (const auto &sec : fake->options().sections)
            if (sec.collectionType == QLatin1String("music"))
                s.sections << sec.id;
        return s;
    }
    std::shared_ptr<JellyfinClient> client(const MediaServer &s) {
        return std::make_shared<JellyfinClient>(&http, &settings, s);
    }
    std::shared_ptr<JellyfinClient> client() { return client(record()); }

    // Requests to `path`, in order.
    std::vector<FakeRequest> sent(const QString &path) const {
        std::vector<FakeRequest> out;
        for (const auto &r : peer.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    static QString q(const FakeRequest &r, const char *name) {
        return r.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }

    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings{dir.path(), &secrets};
    QTemporaryDir cacheDir;
    Http http{6, 30, cacheDir.path()};
    FakePeer peer;
    std::unique_ptr<FakeJellyfin> fake;
};
