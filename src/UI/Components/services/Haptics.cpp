/*
 * Counts each request by kind, then signals, so handlers of played() read the new count.
 */
#include "UI/Components/services/Haptics.h"

void Haptics::play(Kind kind) {
    ++counts_[int(kind)];
    emit played(kind);
}

void Haptics::reset() {
    counts_[0] = counts_[1] = counts_[2] = 0;
    // All three counts notify through played(), so one emission of any kind refreshes them.
    emit played(Kind::Selection);
}
