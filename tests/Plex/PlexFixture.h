#pragma once
// A Plex client over a fake Plex server on loopback, with real settings and a real Http. Test thread.
#include "Core/AppError.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/PlexServer.h"
#include "support/FakePlex.h"
#include "support/TestUtil.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Texts compared as std::string, so failures print them readably.
inline std::string str(const QString &text) { return text.toStdString(); }

// streamUrlNow called from a plain worker thread while this thread runs the event loop, as the
// download workers do; `ms` bounds the wait here.
inline std::optional<QUrl> streamUrlFromWorker(PlexClient &plex, const Track &song, int ms = testutil::kHangMs) {
    std::optional<QUrl> url;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        url = plex.streamUrlNow(song);
        done = true;
    });
    EXPECT_TRUE(testutil::spinUntil([&] { return done.load(); }, ms));
    worker.join();
    return url;
}

// The rating keys of a list of records, in order.
template <typename R>
QStringList ratingKeys(const QList<R> &records) {
    QStringList out;
    for (const R &r : records)
        out << r.ratingKey;
    return out;
}

struct PlexFixture : ::testing::Test {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{tmp.filePath("settings"), &secrets};
    Http http{6, 30, tmp.filePath("http")};
    FakePeer peer;
    std::unique_ptr<FakePlex> plex;

    FakePlex &serve(QList<FakePlex::Section> sections, quint32 seed = 11) {
        FakePlex::Options o;
        o.seed = seed;
        o.sections = std::move(sections);
        plex = std::make_unique<FakePlex>(peer, std::move(o));
        return *plex;
    }

    // The stored record of the fake server: switched-on sections, its token, no machine identifier.
    MediaServer record(const QStringList &sections) const {
        MediaServer s;
        s.id = QStringLiteral("s1");
        s.kind = MediaServer::Kind::plex;
        s.url = peer.base().toString() + u'/';
        s.token = plex ? plex->options().token : QStringLiteral("fake-token");
        s.sections = sections;
        return s;
    }

    std::shared_ptr<PlexServer> client(const MediaServer &s) {
        return std::make_shared<PlexServer>(&http, &settings, s, QStringLiteral("TestModel"), QStringLiteral("12"));
    }
    std::shared_ptr<PlexServer> over(const QStringList &sections) { return client(record(sections)); }

    // Requests whose path starts with `prefix`, in order.
    std::vector<FakeRequest> sent(const QString &prefix = QStringLiteral("/")) const {
        std::vector<FakeRequest> out;
        for (auto &r : peer.requests())
            if (r.path.startsWith(prefix))
                out.push_back(r);
        return out;
    }

    // The text of what `fn` threw, or "<nothing>".
    template <typename F>
    static QString failure(F &&fn) {
        try {
            fn();
        } catch (const AppError &e) {
            return e.message();
        }
        return QStringLiteral("<nothing>");
    }
};
