// The live mix's values: a stem's gain by its level, mute and solo, the master gain, one stem's edit and
// the mix karaoke applies.
#include "Playback/MixRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST(MixRules, LevelAndMasterGains) {
    struct Case {
        float value;
        float level;  // the gain of a stem at this level
        float master; // the master gain at this level
    };
    // A stem's gain is the square of level / 0.8, so the default 0.8 is unity, 0.4 gives 0.5
    // squared = 0.25 and the top gives 1.25 squared = 1.5625. The master gain is the plain cube:
    // 0.8 gives 0.512.
    const Case cases[] = {
        {0.8f, 1.f, 0.512f}, {0.4f, 0.25f, 0.064f},
        {1.f, 1.5625f, 1.f}, {1.2f, 1.5625f, 1.f}, // above the top counts as the top
        {0.f, 0.f, 0.f},     {-0.5f, 0.f, 0.f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_FLOAT_EQ(MixRules::levelGain(c.value), c.level);
        EXPECT_FLOAT_EQ(MixRules::masterGain(c.value), c.master);
    }
    // NaN fails each comparison, so it can slip through a range check written with them. It has to
    // end as silence and not reach the sound.
    EXPECT_EQ(MixRules::levelGain(notANumber), 0.f);
}

TEST(MixRules, GainsOfThePlayingStems) {
    const QStringList stems{"vocals", "drums", "bass"};
    struct Case {
        const char *name;
        Mix mix;
        QHash<QString, float> gains;
    };
    // Mute beats solo, but a muted solo still counts as one: drums solo and muted gives drums 0
    // and vocals 0. A solo doesn't lift the level either: bass at 0.4 stays at 0.25.
    const Case cases[] = {
        {"empty mix: unity", {}, {{"vocals", 1.f}, {"drums", 1.f}, {"bass", 1.f}}},
        {"muted and lowered",
         {{"vocals", {0.8f, true, false}}, {"drums", {0.4f, false, false}}},
         {{"vocals", 0.f}, {"drums", 0.25f}, {"bass", 1.f}}},
        {"one solo silences the rest",
         {{"bass", {0.4f, false, true}}},
         {{"vocals", 0.f}, {"drums", 0.f}, {"bass", 0.25f}}},
        {"two solo, one of them muted",
         {{"bass", {0.8f, false, true}}, {"drums", {0.8f, true, true}}},
         {{"vocals", 0.f}, {"drums", 0.f}, {"bass", 1.f}}},
        {"a solo stem that is not playing changes nothing",
         {{"piano", {0.8f, false, true}}},
         {{"vocals", 1.f}, {"drums", 1.f}, {"bass", 1.f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MixRules::gains(c.mix, stems), c.gains);
    }
    // The result follows the playing stems and not the mix, so a mix that names vocals gives no
    // entry when nothing plays.
    EXPECT_TRUE(MixRules::gains({{"vocals", {0.8f, false, true}}}, {}).isEmpty());
}

TEST(MixRules, EditStartsFromTheDefaultSetting) {
    const Mix mix{{"drums", {0.3f, true, false}}};
    // Vocals has no entry in the mix, so the edit is handed the default setting, level 0.8, and
    // the result gains an entry. Drums is passed through untouched.
    const Mix muted = MixRules::edited(mix, "vocals", [](StemSetting &s) { s.muted = true; });
    EXPECT_EQ(muted, (Mix{{"drums", {0.3f, true, false}}, {"vocals", {0.8f, true, false}}}));
    const Mix unmuted = MixRules::edited(mix, "drums", [](StemSetting &s) { s.muted = false; });
    EXPECT_EQ(unmuted, (Mix{{"drums", {0.3f, false, false}}}));
}

TEST(MixRules, KaraokeMixByVocalsSetting) {
    // The decibels are meant for the gain, and the gain is the square of the level, so the level
    // changes by the square root: -6 dB is a gain of about 0.501 and a level of 0.8 * 0.708 =
    // 0.566.
    const float soft6 = float(0.8 * std::sqrt(std::pow(10.0, -6 / 20.0)));
    struct Case {
        const char *name;
        int vocals;
        int softDb;
        Mix mix;
    };
    // With +40 dB the factor is 100 and its root 10, so the level would be 8 and is cut to 1.
    const Case cases[] = {
        {"on keeps the vocals", 0, -6, {}},
        {"soft lowers them", 1, -6, {{"vocals", {soft6, false, false}}}},
        {"soft at 0 dB leaves them at the default level", 1, 0, {{"vocals", {0.8f, false, false}}}},
        {"soft far up stops at the top", 1, 40, {{"vocals", {1.f, false, false}}}},
        {"off mutes them", 2, -6, {{"vocals", {0.8f, true, false}}}},
        {"an unknown setting mutes them", 7, -6, {{"vocals", {0.8f, true, false}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mix got = MixRules::karaoke(c.vocals, c.softDb);
        // Compared before the levels, so a missing or an extra stem ends the case here. The levels
        // then get a float comparison, since a computed one may differ in its last digits.
        ASSERT_EQ(got.keys(), c.mix.keys());
        for (auto it = c.mix.cbegin(); it != c.mix.cend(); ++it) {
            EXPECT_FLOAT_EQ(got[it.key()].level, it->level);
            EXPECT_EQ(got[it.key()].muted, it->muted);
            EXPECT_EQ(got[it.key()].solo, it->solo);
        }
    }
}

TEST(MixRules, SameIgnoresStemsAtTheirDefault) {
    const Mix defaults{{"vocals", {0.8f, false, false}}, {"drums", {0.8f, false, false}}};
    EXPECT_TRUE(MixRules::same(defaults, {}));
    // An empty StemSetting is the default one, so an explicit drums entry on one side equals no
    // entry on the other.
    EXPECT_TRUE(MixRules::same({{"bass", {0.5f, false, false}}}, {{"bass", {0.5f, false, false}}, {"drums", {}}}));
    // The level is the default here, but the mute alone makes it a difference.
    EXPECT_FALSE(MixRules::same({{"vocals", {0.8f, true, false}}}, {}));
    EXPECT_FALSE(MixRules::same({{"vocals", {0.5f, false, false}}}, {{"vocals", {0.6f, false, false}}}));
}
