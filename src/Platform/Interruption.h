#pragma once
// One interruption of the audio session as the platform reports it; a value it did not give is absent
// (and the event is then read as far as it goes). Any thread (a plain value).
#include <optional>

struct Interruption {
    // type
    static constexpr unsigned ended = 0;
    static constexpr unsigned began = 1;
    // reason: the system suspended the program
    static constexpr unsigned appSuspended = 1;
    // options bit: playback may resume
    static constexpr unsigned shouldResume = 1;

    std::optional<unsigned> type;
    std::optional<unsigned> reason;
    std::optional<unsigned> options;
};
