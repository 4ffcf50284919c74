// A backup document: any bytes decode to a document or fail with a worded error. What decodes writes out
// as a document that decodes again, and from that first writing on the text stays the same.
#include "Core/AppError.h"
#include "FuzzCheck.h"
#include "System/QuavoraExport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuavoraExport first;
    try {
        first = QuavoraExport::decode(fuzzBytes(data, size));
    } catch (const AppError &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    QByteArray text;
    try {
        text = first.encoded();
    } catch (const AppError &) {
        return 0; // a number that is not finite is refused, never written as null
    }
    std::optional<QuavoraExport> second;
    try {
        second = QuavoraExport::decode(text);
    } catch (const AppError &) {
    }
    FUZZ_CHECK(second.has_value());
    FUZZ_CHECK(second->playlists.size() == first.playlists.size());
    FUZZ_CHECK(second->songMixes.has_value() == first.songMixes.has_value());
    FUZZ_CHECK(second->playlistArt == first.playlistArt);
    FUZZ_CHECK(second->prefs == first.prefs);
    FUZZ_CHECK(second->encoded() == text);
    return 0;
}
