// The waveform loader on its own: a stemmed song's peaks from the stem server, an original's loudness
// from the media server, and none when the server has none or fails.
#include "LoadingFixture.h"

#include "Playback/WaveformLoader.h"

#include <QJsonArray>

namespace {

struct WaveformLoaderFixture : LoadingFixture {
    FakePlex::Options plexOptions() const override {
        FakePlex::Options o;
        o.sections = {FakePlex::music("1", 1, 1, 2)};
        return o;
    }
    void SetUp() override {
        LoadingFixture::SetUp();
        // Every stem at 0.25, or a failure while `peaksFail`.
        stemFake.peer().route("GET", "/api/peaks", [this](const FakeRequest &r) {
            if (peaksFail)
                return FakeResponse::code(500);
            QJsonArray vocals;
            for (int i = 0; i < r.query.queryItemValue("n").toInt(); ++i)
                vocals << 250; // thousandths
            return FakeResponse::json(
                QJsonDocument(QJsonObject{{"stems", QJsonObject{{"vocals", vocals}}}}).toJson(QJsonDocument::Compact));
        });
        services();
    }
    std::optional<Waveform> fetch(const Track &track, const std::optional<StemEntry> &entry) {
        WaveformLoader loader(plex.get(), stems.get());
        return testutil::await(loader.fetch(track, entry));
    }
    std::atomic<bool> peaksFail = false;
};

} // namespace

// Rows: what is fetched, and the waveform it gives.
TEST_F(WaveformLoaderFixture, PeaksForStemsLoudnessForOriginals) {
    Track original = track(1);
    original.ratingKey = fakePlex->trackKeys("1").at(0);
    Track unknown = track(2);
    unknown.ratingKey = QStringLiteral("999999"); // the media server knows no such song
    StemEntry entry;
    entry.key = QStringLiteral("Artist/Album/Song 1");
    entry.stems = {StemFile{QStringLiteral("vocals"), QStringLiteral("vocals.flac"), 10}};
    // Another song: a kept answer for the first one must not stand in for the failure.
    StemEntry other = entry;
    other.key = QStringLiteral("Artist/Album/Song 2");

    const auto peaks = [](const std::optional<Waveform> &w) {
        return w && w->stems && !w->loudnessDb && w->stems->keys() == QStringList{"vocals"} &&
               w->stems->value("vocals") == QList<float>(WaveformLoader::buckets, 0.25f);
    };
    const auto loudness = [](const std::optional<Waveform> &w) {
        return w && !w->stems && w->loudnessDb && w->loudnessDb->size() == WaveformLoader::buckets;
    };
    const auto none = [](const std::optional<Waveform> &w) { return !w; };
    struct Case {
        const char *name;
        Track track;
        std::optional<StemEntry> entry;
        bool fail;
        std::function<bool(const std::optional<Waveform> &)> expect;
    };
    const Case cases[] = {
        {"stems", original, entry, false, peaks},
        {"stem server failing", original, other, true, none},
        {"original", original, std::nullopt, false, loudness},
        {"original the media server does not know", unknown, std::nullopt, false, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peaksFail = c.fail;
        EXPECT_TRUE(c.expect(fetch(c.track, c.entry)));
    }
}
