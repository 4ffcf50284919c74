#pragma once
// The mixer panel's vertical layout: each fader row's height and the gap above the rows. Any thread.

struct MixerRows {
    double rowHeight = 0;
    double topGap = 0;
};

// Rows share the height left below the chip strip (`chipsH`, with its margins): 30 to 62 high (40 to 62
// when `spread`), at least 68 when `roomy`; the block sits centred in the whole panel when there is room,
// else right below the chips. `n` below 1 counts as 1.
MixerRows mixerRows(double height, double chipsH, int n, bool roomy, bool spread);
