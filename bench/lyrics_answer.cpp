// A 50 MB lyrics answer against the GUI thread: the longest wait of a 1 ms timer on the GUI thread while
// the answer is fetched, refused and the search asked instead, sent plain and gzip-compressed; against
// one frame (16.7 ms) and against the same probe around a lookup of a few kilobytes in the same run.
// Also the most CPU time the GUI thread spent between two ticks, and the longest part of a wait a witness
// thread did not share: two figures a busy machine does not inflate.
#include "Core/Http.h"
#include "Playback/LyricsSource.h"
#include "StallProbe.h"
#include "support/FakeLyrics.h"
#include "support/Gzip.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr double frameMs = 1000.0 / 60.0;

struct Figures {
    std::vector<double> longest, busiest, unshared;
    bool found = false;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One lookup of a song the source has not seen, under the probe.
void lookUp(LyricsSource &source, int key, Figures &into) {
    Track t;
    t.ratingKey = QString::number(key);
    t.title = QStringLiteral("Song");
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.durationMs = 200000;
    bool done = false;
    std::optional<Lyrics> got;
    StallProbe stalls;
    [](LyricsSource *s, Track track, bool *finished, std::optional<Lyrics> *out) -> QCoro::Task<> {
        auto pending = s->lyrics(std::move(track));
        *out = co_await std::move(pending);
        *finished = true;
    }(&source, t, &done, &got);
    if (!runUntil([&] { return done; }, 120000))
        std::fprintf(stderr, "lyrics_answer: no end within 120 s\n");
    into.longest.push_back(stalls.longest());
    into.busiest.push_back(stalls.busiest().cpuMs);
    into.unshared.push_back(stalls.longestUnshared());
    into.found = got.has_value();
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FakeLyrics fake;
    Http http(30, 30, QString());
    LyricsSource source(&http, dir.path(), fake.base());

    QByteArray small = R"({"plainLyrics":")";
    for (int i = 0; i < 100; ++i)
        small += "la la la, line " + QByteArray::number(i) + "\\n";
    small += R"(","duration":200})";
    QByteArray huge = R"({"plainLyrics":")";
    const QByteArray line = "la la la la la la la la la la la la la la la la la la la la la la\\n";
    huge.reserve(50 << 20);
    while (huge.size() < (50 << 20) - 64)
        huge += line;
    huge += R"(","duration":200})";
    const QByteArray hugeGzip = testutil::gzip(huge);

    Figures reference, plain, packed;
    int key = 0;
    for (int run = 0; run < 3; ++run) {
        fake.setGet(small);
        lookUp(source, ++key, reference);
        fake.setGet(huge);
        lookUp(source, ++key, plain);
    }
    // The same answer compressed (a later route wins over the fake's own).
    fake.peer().route("GET", "/api/get", [&hugeGzip](const FakeRequest &) {
        return FakeResponse::json(hugeGzip).header("Content-Encoding", "gzip");
    });
    for (int run = 0; run < 3; ++run)
        lookUp(source, ++key, packed);

    const double ref = median(reference.longest);
    const auto show = [&](const char *what, const Figures &f) {
        const double longest = median(f.longest);
        std::printf("%s: longest GUI-thread wait %.1f ms, %.2f of a frame, %.2fx the %.1f ms of a small answer; "
                    "most GUI-thread CPU between two ticks %.1f ms (%.2f of a frame); longest wait not shared by "
                    "a witness thread %.1f ms (%.2f of a frame); lyrics %s\n",
                    what, longest, longest / frameMs, ref > 0 ? longest / ref : 0.0, ref, median(f.busiest),
                    median(f.busiest) / frameMs, median(f.unshared), median(f.unshared) / frameMs,
                    f.found ? "taken" : "refused");
    };
    show("a lyrics answer of 3 KB", reference);
    show("a lyrics answer of 50 MB", plain);
    show("a lyrics answer of 50 MB, gzip", packed);
    return 0;
}
