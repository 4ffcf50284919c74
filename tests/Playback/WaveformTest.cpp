// The playing song's waveform: peaks per stem from the stem server, or the media server's loudness of the
// original; a late answer for an item no longer current is dropped; a Jellyfin original has none.
#include "LoadingFixture.h"

#include "support/FakeJellyfin.h"

#include <QJsonArray>
#include <cmath>

// Failures name the stems and the first values, not the record's bytes.
void PrintTo(const Waveform &w, std::ostream *os) {
    const auto first = [](const QList<float> &l) { return l.isEmpty() ? std::string("-") : std::to_string(l.first()); };
    if (w.stems)
        for (auto it = w.stems->cbegin(); it != w.stems->cend(); ++it)
            *os << it.key().toStdString() << "[" << it->size() << "] " << first(*it) << "; ";
    if (w.loudnessDb)
        *os << "loudness[" << w.loudnessDb->size() << "] " << first(*w.loudnessDb);
}

namespace {

struct WaveformFixture : LoadingFixture {
    FakePlex::Options plexOptions() const override {
        FakePlex::Options o;
        o.sections = {FakePlex::music("1", 1, 1, 3)};
        return o;
    }
    void SetUp() override {
        LoadingFixture::SetUp();
        a = makeAudio("a.flac", 440);
        b = makeAudio("b.flac", 550);
        // Peaks for two stems, numbered by request: request k answers k * 100 in every bucket for
        // vocals and k * 100 + 50 for drums, after peakHolds[k - 1] ms.
        stemFake.peer().route("GET", "/api/peaks", [this](const FakeRequest &r) {
            std::lock_guard g(holdLock);
            const int k = ++peakAsks;
            const int n = r.query.queryItemValue("n").toInt();
            QJsonArray vocals, drums;
            for (int i = 0; i < n; ++i) {
                vocals << k * 100;
                drums << k * 100 + 50;
            }
            const QJsonObject o{{"stems", QJsonObject{{"vocals", vocals}, {"drums", drums}}}};
            FakeResponse resp = FakeResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
            resp.delayMs = peakHolds.value(k - 1, 0);
            return resp;
        });
        plexPeer.route("GET", "/library/streams/*", [this](const FakeRequest &q) {
            FakeResponse resp = fakePlex->handle(q);
            std::lock_guard g(holdLock);
            resp.delayMs = levelsHoldMs;
            return resp;
        });
    }

    // The library's song `i` (its loudness is the fake's), playing from `file`.
    Track libSong(int i, const QString &file) {
        Track t = song(i + 1, file);
        t.ratingKey = fakePlex->trackKeys("1").at(i);
        return t;
    }
    // The loudness the fake serves for a song: -30 + 20 sin((i + stream id) x 0.11), to two places.
    QList<float> loudnessOf(const Track &t) const {
        const QJsonObject item = fakePlex->item(t.ratingKey);
        const qint64 stream = item["Media"][0]["Part"][0]["Stream"][0]["id"].toInteger();
        QList<float> out;
        for (int i = 0; i < PlaybackManager::waveformBuckets; ++i)
            out << float(QByteArray::number(-30.0 + 20.0 * std::sin(double(i + stream) * 0.11), 'f', 2).toDouble());
        return out;
    }
    static QList<float> filled(float v) { return QList<float>(PlaybackManager::waveformBuckets, v); }
    static bool settled(PlaybackManager &p) {
        return testutil::spinUntil([&] { return !PlaybackProbe::loading(p); });
    }
    int peakRequests() {
        std::lock_guard g(holdLock);
        return peakAsks;
    }
    // Every waveform the player shows from now on.
    void record(PlaybackManager &p) {
        QObject::connect(&p, &PlaybackManager::waveformChanged, &p, [this, &p] { shown.push_back(p.waveform()); });
    }
    bool everShownStems(float vocals) const {
        return std::any_of(shown.begin(), shown.end(), [&](const std::optional<Waveform> &w) {
            return w && w->stems && w->stems->value("vocals").value(0) == vocals;
        });
    }

    QString a, b;
    std::mutex holdLock;
    int peakAsks = 0;
    QList<int> peakHolds;
    int levelsHoldMs = 0;
    std::vector<std::optional<Waveform>> shown;
};

} // namespace

// Rows: what the current item gets, by where it plays from.
TEST_F(WaveformFixture, StemsGetPeaksPerStemOriginalsLoudness) {
    Track stemmed = libSong(0, a);
    addStems(stemmed, {{"vocals", a}, {"drums", b}});
    const Track original = libSong(1, b);
    stemsOnline();
    struct Case {
        const char *name;
        Track track;
        Waveform expected;
        QString request; // the path asked, with its count of values
    };
    const Case cases[] = {
        {"stems", stemmed,
         Waveform{QMap<QString, QList<float>>{{"vocals", filled(0.1f)}, {"drums", filled(0.15f)}}, {}},
         "/api/peaks n=256"},
        {"original", original, Waveform{{}, loudnessOf(original)}, "/library/streams/ subsample=256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stemFake.peer().clearRequests();
        plexPeer.clearRequests();
        {
            std::lock_guard g(holdLock);
            peakAsks = 0;
        }
        auto &p = makeFast();
        p.playTracks({c.track});
        ASSERT_TRUE(settled(p));
        ASSERT_TRUE(testutil::spinUntil([&] { return p.waveform().has_value(); }));
        EXPECT_EQ(*p.waveform(), c.expected);
        const QVariant shownToQml = p.property("waveform");
        ASSERT_TRUE(shownToQml.canConvert<Waveform>());
        EXPECT_EQ(shownToQml.value<Waveform>().stemNames(), c.expected.stemNames());

        const QStringList asked = c.request.split(u' ');
        const QString name = asked[1].section(u'=', 0, 0), value = asked[1].section(u'=', 1);
        std::vector<FakeRequest> requests;
        for (auto &r : (c.request.startsWith("/api") ? stemFake.peer() : plexPeer).requests())
            if (r.path.startsWith(asked[0]))
                requests.push_back(r);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query.queryItemValue(name), value);
    }
}

TEST_F(WaveformFixture, ALateAnswerAfterASkipIsDropped) {
    Track stemmed = libSong(0, a);
    addStems(stemmed, {{"vocals", a}, {"drums", b}});
    const Track original = libSong(1, b);
    stemsOnline();
    peakHolds = {600};
    levelsHoldMs = 1200; // the next song's answer comes after the late one
    auto &p = makeFast();
    record(p);
    p.playTracks({stemmed, original});
    ASSERT_TRUE(testutil::spinUntil([&] { return peakRequests() == 1; }));
    p.next();
    ASSERT_TRUE(settled(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return p.waveform().has_value(); }));
    EXPECT_EQ(*p.waveform(), (Waveform{{}, loudnessOf(original)}));
    EXPECT_FALSE(everShownStems(0.1f));
}

TEST_F(WaveformFixture, AnAnswerForTheOtherCopyOfTheSameSongIsDropped) {
    Track stemmed = libSong(0, a);
    addStems(stemmed, {{"vocals", a}, {"drums", b}});
    stemsOnline();
    peakHolds = {600, 1200}; // the second copy's answer comes after the first's
    auto &p = makeFast();
    record(p);
    p.playTracks({stemmed, stemmed});
    ASSERT_TRUE(testutil::spinUntil([&] { return peakRequests() == 1; }));
    p.next();
    ASSERT_TRUE(settled(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return p.waveform().has_value(); }));
    EXPECT_EQ(p.waveform()->stems->value("vocals"), filled(0.2f));
    EXPECT_EQ(peakRequests(), 2);
    EXPECT_FALSE(everShownStems(0.1f));
}

TEST_F(WaveformFixture, AJellyfinOriginalHasNone) {
    FakePeer jellyPeer;
    FakeJellyfin::Options jo;
    jo.sections = {FakeJellyfin::music("v1", 1, 1, 2)};
    FakeJellyfin jelly(jellyPeer, jo);
    jellyPeer.route("GET", "/Audio/*", [file = a](const FakeRequest &) {
        FakeResponse r;
        r.file = file;
        return r;
    });
    services();
    MediaServer j;
    j.id = QStringLiteral("s0000j1");
    j.kind = MediaServer::Kind::jellyfin;
    j.url = jellyPeer.base().toString();
    j.token = jo.token;
    j.userId = jo.userId;
    j.sections = {QStringLiteral("v1")};
    ServerList::setServers(*settings, {ServerList::servers(*settings).at(0), j});
    QList<Track> songs = testutil::await(plex->albumTracks("s0000j1~" + jelly.albumIds("v1").at(0)));
    ASSERT_EQ(songs.size(), 2);
    Track fromJellyfin = songs[0];
    fromJellyfin.partSize = QFileInfo(a).size();
    const Track fromPlex = libSong(1, b);

    auto &p = makeFast();
    record(p);
    p.playTracks({fromJellyfin, fromPlex});
    ASSERT_TRUE(settled(p));
    ASSERT_EQ(p.source(), SourceKind::Original);
    EXPECT_EQ(p.index(), 0);
    EXPECT_FALSE(p.message().has_value());
    EXPECT_FALSE(p.waveform().has_value());
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const auto &w) { return w.has_value(); }));

    // The same player gets the Plex song's curve: the Jellyfin one was not merely too slow.
    p.next();
    ASSERT_TRUE(settled(p));
    ASSERT_TRUE(testutil::spinUntil([&] { return p.waveform().has_value(); }));
    EXPECT_EQ(*p.waveform(), (Waveform{{}, loudnessOf(fromPlex)}));
}
