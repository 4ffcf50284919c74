// The lyrics service's answers ("get" records and "search" lists): a usable record has lyrics or the
// instrumental mark, its lines stay within their caps, and what is kept reads back the same.
#include "FuzzCheck.h"
#include "Playback/LyricsSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body = fuzzBytes(data, size);
    for (const std::optional<LyricsSource::Record> &r :
         {LyricsSource::readRecord(body), LyricsSource::choose(body, 0), LyricsSource::choose(body, 180)}) {
        if (!r)
            continue;
        FUZZ_CHECK(r->syncedLyrics || r->plainLyrics || r->instrumental.value_or(false));
        const Lyrics lines = LyricsSource::parse(*r);
        FUZZ_CHECK(lines.lines.size() <= LyricsSource::maxLines);
        for (const LyricLine &l : lines.lines)
            FUZZ_CHECK(l.text.size() <= LyricsSource::maxLineLength);
        const std::optional<LyricsSource::Record> back = LyricsSource::readRecord(r->toJson());
        FUZZ_CHECK(back && LyricsSource::parse(*back) == lines);
    }
    return 0;
}
