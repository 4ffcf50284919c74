// Decoding a 1000-item Plex track page into Tracks: JSON parse, lenient records, builder.
#include "Plex/PlexResponse.h"
#include "Plex/PlexServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Builds one synthetic track page in memory and times three ways of reading the same bytes: the
// JSON parse alone, the decode into records that are then turned into tracks one by one, and the
// direct read into songs. Each benchmark calls plexPage once before its loop, so building the JSON
// is not timed. The page is made only from the item count, so the three runs get identical input
// and their times can be compared. Figures are reported through counters on the benchmark state,
// and the runs share no other state.
QByteArray plexPage(int items) {
    QJsonArray metadata;
    for (int i = 0; i < items; ++i) {
        const QString n = QString::number(100000 + i);
        // Integer division groups the items as a library would: twelve tracks to an album, ten
        // albums to an artist. Item 125 gets album 5010 and artist 401, and its index below is 125
        // % 12 + 1 = 6. A page of 1000 therefore has 84 albums and 9 artists, with many repeated
        // strings.
        const QString album = QString::number(5000 + i / 12);
        const QString artist = QString::number(400 + i / 120);
        // The value types are mixed on purpose of the data: gains, peaks and loudness are strings
        // holding numbers, while ids, bitrate and sampling rate are JSON numbers. A decoder has to
        // cope with both in one record.
        QJsonObject stream{{"id", 200000 + i},
                           {"streamType", 2},
                           {"selected", true},
                           {"codec", "flac"},
                           {"index", 0},
                           {"channels", 2},
                           {"bitrate", 1011},
                           {"albumGain", "-9.64"},
                           {"albumPeak", "1.000000"},
                           {"albumRange", "6.180687"},
                           {"audioChannelLayout", "stereo"},
                           {"bitDepth", 16},
                           {"gain", "-9.64"},
                           {"loudness", "-8.36"},
                           {"lra", "5.49"},
                           {"peak", "1.000000"},
                           {"samplingRate", 44100},
                           {"displayTitle", "FLAC (Stereo)"},
                           {"extendedDisplayTitle", "FLAC (Stereo)"}};
        // The explicit QString around each concatenation hands the initializer a finished string.
        // Where a build makes + return a string builder, that type would not convert to a JSON
        // value by itself.
        QJsonObject part{{"id", 300000 + i},
                         {"key", QString("/library/parts/" + n + "/1600000000/file.flac")},
                         {"duration", 215000 + i},
                         {"file", QString("/srv/media/music/Some Artist Name/Some Album Title (2001)/" +
                                          QString::number(i % 12 + 1) + " - A Fairly Long Song Title.flac")},
                         {"size", 31457280 + i},
                         {"container", "flac"},
                         {"hasThumbnail", "1"},
                         {"Stream", QJsonArray{stream}}};
        // Stream, Part and Media are each an array of one object, so a reader goes through three
        // nested arrays per track to reach the audio details.
        QJsonObject media{{"id", 400000 + i},        {"duration", 215000 + i}, {"bitrate", 1011},
                          {"audioChannels", 2},      {"audioCodec", "flac"},   {"container", "flac"},
                          {"Part", QJsonArray{part}}};
        QJsonObject item{{"ratingKey", n},
                         {"key", QString("/library/metadata/" + n)},
                         {"parentRatingKey", album},
                         {"grandparentRatingKey", artist},
                         {"guid", QString("plex://track/5d07cdc1403c640290f" + n)},
                         {"parentGuid", QString("plex://album/5d07c1a5403c640290a" + album)},
                         {"grandparentGuid", QString("plex://artist/5d07bbfc403c6402904" + artist)},
                         {"type", "track"},
                         {"title", QString("A Fairly Long Song Title " + n)},
                         {"grandparentKey", QString("/library/metadata/" + artist)},
                         {"parentKey", QString("/library/metadata/" + album)},
                         {"librarySectionTitle", "Music"},
                         {"librarySectionID", 1},
                         {"librarySectionKey", "/library/sections/1"},
                         {"grandparentTitle", "Some Artist Name"},
                         {"parentTitle", "Some Album Title"},
                         {"originalTitle", "Guest Performer"},
                         {"summary", ""},
                         {"index", i % 12 + 1},
                         {"parentIndex", 1},
                         {"ratingCount", 12345},
                         {"parentYear", 2001},
                         {"thumb", QString("/library/metadata/" + album + "/thumb/1600000000")},
                         {"art", QString("/library/metadata/" + artist + "/art/1600000000")},
                         {"parentThumb", QString("/library/metadata/" + album + "/thumb/1600000000")},
                         {"grandparentThumb", QString("/library/metadata/" + artist + "/thumb/1600000000")},
                         {"grandparentArt", QString("/library/metadata/" + artist + "/art/1600000000")},
                         {"duration", 215000 + i},
                         {"addedAt", 1600000000 + i},
                         {"updatedAt", 1600000100 + i},
                         {"musicAnalysisVersion", "1"},
                         {"Media", QJsonArray{media}},
                         {"Genre", QJsonArray{QJsonObject{{"tag", "Alternative"}}}}};
        metadata.push_back(item);
    }
    // size follows the item count but totalSize stays at 25000, so the page reads as the first
    // slice of a larger library. Keep items at or below 25000, or the two figures contradict each
    // other.
    QJsonObject container{{"size", items},
                          {"totalSize", 25000},
                          {"offset", 0},
                          {"allowSync", true},
                          {"identifier", "com.plexapp.plugins.library"},
                          {"librarySectionID", 1},
                          {"librarySectionTitle", "Music"},
                          {"Metadata", metadata}};
    // Compact output has no indentation, so the byte rates count JSON content rather than
    // whitespace. QJsonObject keeps its keys sorted, so they appear in the text in that order and
    // not as listed above.
    return QJsonDocument(QJsonObject{{"MediaContainer", container}}).toJson(QJsonDocument::Compact);
}

void BM_DecodePlexPage(benchmark::State &state) {
    const QByteArray page = plexPage(1000);
    qint64 tracks = 0;
    for (auto _ : state) {
        const auto response = PlexResponse::decode(page);
        QList<Track> out;
        // The count is known once the response is decoded, so one allocation is enough and the
        // time of regrowing the list stays out of the result.
        out.reserve(response->container.metadata.size());
        for (const PlexItem &item : response->container.metadata)
            out.push_back(item.toTrack());
        // Summed over all iterations for the rate below. The response and the list are destroyed
        // at the end of each pass, inside the timed loop, so freeing them is part of the measured
        // cost.
        tracks += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
    state.counters["page_MB"] = double(page.size()) / 1e6;
    // kIsRate divides the sum by the measured time: 50 passes of 1000 tracks in one second show as
    // 50000.
    state.counters["tracks/s"] = benchmark::Counter(double(tracks), benchmark::Counter::kIsRate);
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. It is the peak of the whole
    // process and never falls, so it includes whatever ran earlier, such as the parse benchmark
    // registered first.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// A page of songs as the library's listings read it: straight into songs.
void BM_DecodeSongPage(benchmark::State &state) {
    const QByteArray page = plexPage(1000);
    qint64 tracks = 0;
    for (auto _ : state) {
        // Takes the same bytes as the record decode but makes no separate conversion pass here, so
        // the gap between the two tracks/s figures is the difference between the two routes.
        const std::optional<TracksPage> songs = PlexServer::readTracks(page);
        tracks += songs->tracks.size();
        benchmark::DoNotOptimize(songs);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
    state.counters["tracks/s"] = benchmark::Counter(double(tracks), benchmark::Counter::kIsRate);
}

// The JSON parse alone, for comparison: what the records add on top of it.
void BM_ParseOnly(benchmark::State &state) {
    const QByteArray page = plexPage(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(page));
    state.SetBytesProcessed(qint64(state.iterations()) * page.size());
}

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlexPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSongPage)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, which has to be in the global namespace, hence its place after the closing
// brace.
BENCHMARK_MAIN();
