/*
 * Checks the conversion between EQ profiles and the Equalizer APO text format in both directions.
 * format() writes a name line, the preamp and one numbered line per filter section, with channel
 * lines in between; parse() reads such text, or text pasted from elsewhere, into filters, an
 * optional preamp and a count of skipped lines. The parser keeps state from line to line: preamps
 * add up and a channel line holds for the filters after it. Reading back does not restore the
 * profile as it was, because a steep filter is written as several plain sections. The tables also
 * pin the defaults and the limits on long input.
 */
#include "EQ/ApoConfig.h"
#include "support/EqFixtures.h"

#include <gtest/gtest.h>

namespace {

// For texts that should give exactly one filter. On failure it returns a default filter, so the
// caller's checks still run, and the recorded failure names the text that caused it.
EqFilter parsedOne(const QString &text) {
    const std::optional<ApoConfig::Result> r = ApoConfig::parse(text);
    if (!r || r->filters.size() != 1) {
        ADD_FAILURE() << "expected one filter from " << text.toStdString();
        return {};
    }
    return r->filters[0];
}

EqProfile desk() {
    EqProfile p;
    p.id = "desk";
    p.name = "Desk";
    p.preamp = -3;
    // Only the first and last of the ten bands are set, so the text gets two peak lines, at 31.25
    // and 16000 Hz.
    p.gains = {3, 0, 0, 0, 0, 0, 0, 0, 0, -2};
    p.filters = {fixtures::filter(FilterType::LowPass, 15000, 0, 0.707f, 18, EqChannel::Left)};
    return p;
}

} // namespace

TEST(ApoConfig, WorkedExampleFormatsAndReadsBack) {
    const QString text = ApoConfig::format(desk());
    // Filters are numbered as they are written, so the eight flat bands leave no gaps. Text starts
    // out applying to both channels, so a channel line appears only before the first filter that
    // differs. The low-pass with slope 18 is written with its section Q, 0.5774 rounded to 0.58,
    // and not with the profile's 0.707.
    EXPECT_EQ(text, "# Desk, from Quavora\n"
                    "Preamp: -3 dB\n"
                    "Filter 1: ON PK Fc 31.25 Hz Gain 3 dB Q 1.41\n"
                    "Filter 2: ON PK Fc 16000 Hz Gain -2 dB Q 1.41\n"
                    "Channel: L\n"
                    "Filter 3: ON LPQ Fc 15000 Hz Q 0.58\n");
    const std::optional<ApoConfig::Result> r = ApoConfig::parse(text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->preamp, -3.0f);
    EXPECT_EQ(r->skipped, 0);
    ASSERT_EQ(r->filters.size(), 3);
    const EqFilter &a = r->filters[0], &b = r->filters[1], &c = r->filters[2];
    EXPECT_EQ(a.type, FilterType::Peak);
    EXPECT_EQ(a.freq, 31.25f);
    EXPECT_EQ(a.gain, 3.0f);
    EXPECT_EQ(a.q, 1.41f);
    EXPECT_EQ(a.channel, EqChannel::Both);
    EXPECT_EQ(b.freq, 16000.0f);
    EXPECT_EQ(b.gain, -2.0f);
    EXPECT_EQ(c.type, FilterType::LowPass);
    // The slope is not in the text, so the line reads back as an ordinary 12 dB/oct low-pass with
    // the written Q.
    EXPECT_EQ(c.slope, 12);
    EXPECT_EQ(c.q, 0.58f);
    EXPECT_EQ(c.channel, EqChannel::Left);
    EXPECT_EQ(c.gain, 0.0f);
    EXPECT_TRUE(c.on);
    // The format has no ids, so each parsed filter gets a new UUID, in lower case here.
    EXPECT_EQ(c.id.size(), 36);
    EXPECT_EQ(c.id, c.id.toLower());
    EXPECT_NE(a.id, b.id);
}

TEST(ApoConfig, FilterLines) {
    struct Row {
        const char *line;
        FilterType type;
        float freq, gain, q;
        int slope;
        bool on;
    };
    // Without a Q a peak gets 1.41 and the other types 0.707. A bandwidth of N octaves becomes
    // 2^(N/2) / (2^N - 1), so one octave gives 1.4142; zero octaves would divide by zero and
    // leaves the default. A slope such as 24dB after the type is cut to a whole number and held
    // between 6 and 48, which has to happen before 1e30 is turned into an int. Infinite or NaN
    // values are ignored field by field, so the rest of the line still counts.
    const Row rows[] = {
        {"Filter 1: ON PK Fc 100 Hz Gain -3 dB", FilterType::Peak, 100, -3, 1.41f, 12, true},
        {"Filter 2: ON LS Fc 105 Hz Gain 5.5 dB", FilterType::LowShelf, 105, 5.5f, 0.707f, 12, true},
        {"Filter 3: ON LP Fc 18000 Hz", FilterType::LowPass, 18000, 0, 0.707f, 12, true},
        {"Filter 4: ON PK Fc 1000 Hz Gain 3 dB BW Oct 1", FilterType::Peak, 1000, 3, 1.4142135f, 12, true},
        {"Filter 5: ON HP 24dB Fc 30 Hz", FilterType::HighPass, 30, 0, 0.707f, 24, true},
        {"Filter: ON LP 3dB Fc 30 Hz", FilterType::LowPass, 30, 0, 0.707f, 6, true},
        {"Filter: ON LP 96dB Fc 30 Hz", FilterType::LowPass, 30, 0, 0.707f, 48, true},
        {"Filter: ON LP 1e30dB Fc 30 Hz", FilterType::LowPass, 30, 0, 0.707f, 48, true},
        {"Filter: ON LP infdB Fc 30 Hz", FilterType::LowPass, 30, 0, 0.707f, 12, true},
        {"Filter: ON LP 47.9dB Fc 30 Hz", FilterType::LowPass, 30, 0, 0.707f, 47, true},
        {"Filter: ON PK 12dB Fc 30 Hz Gain 1 dB", FilterType::Peak, 30, 1, 1.41f, 12, true},
        {"Filter 6: OFF PK Fc 200 Hz Gain 2 dB Q 1", FilterType::Peak, 200, 2, 1, 12, false},
        {"filter: on pk fc 100 hz gain 3 db q 1", FilterType::Peak, 100, 3, 1, 12, true},
        {"Filter 7: ON PK Fc 100 Hz Gain 3 dB Q 1 # bass", FilterType::Peak, 100, 3, 1, 12, true},
        {"Filter12:\tON\tHSQ  Fc 8000 Hz Gain +2 dB Q .7", FilterType::HighShelf, 8000, 2, 0.7f, 12, true},
        {"Filter: PK Fc 1e3 Hz Gain 1 dB", FilterType::Peak, 1000, 1, 1.41f, 12, true},        // no ON: on
        {"Filter: ON BP Fc 500 Hz Gain 6 dB", FilterType::BandPass, 500, 0, 0.707f, 12, true}, // no gain
        {"Filter: ON NO Fc 50 Hz Q 30", FilterType::Notch, 50, 0, 30, 12, true},
        {"Filter: ON AP Fc 700 Hz", FilterType::AllPass, 700, 0, 0.707f, 12, true},
        {"Filter: ON MODAL Fc 40 Hz Gain -4 dB Q 8", FilterType::Peak, 40, -4, 8, 12, true},
        {"Filter: ON PK Fc 100 Hz Gain inf dB Q nan", FilterType::Peak, 100, 0, 1.41f, 12, true},
        {"Filter: ON PK Fc 100 Hz Gain 1e999 dB BW Oct 0", FilterType::Peak, 100, 0, 1.41f, 12, true},
        {"Filter: ON PK Fc 100 Hz Fc 200 Hz", FilterType::Peak, 200, 0, 1.41f, 12, true}, // the last wins
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        const EqFilter f = parsedOne(QString::fromLatin1(r.line));
        EXPECT_EQ(f.type, r.type);
        EXPECT_EQ(f.freq, r.freq);
        EXPECT_EQ(f.gain, r.gain);
        // Q may be computed from a bandwidth, so it gets a tolerance of a few float steps; the
        // other numbers are compared exactly.
        EXPECT_FLOAT_EQ(f.q, r.q);
        EXPECT_EQ(f.slope, r.slope);
        EXPECT_EQ(f.on, r.on);
        // None of the lines follows a channel line, so the starting state applies.
        EXPECT_EQ(f.channel, EqChannel::Both);
    }
}

TEST(ApoConfig, WholeTexts) {
    struct Row {
        const char *text;
        // Whether a result is expected at all. Either one readable filter or one readable preamp
        // is enough; with neither, parse returns no value.
        bool some;
        int filters;
        // No value means that no preamp line could be read, which is different from a preamp of 0
        // dB.
        std::optional<float> preamp;
        int skipped;
    };
    // Skipped counts filter lines that lack a type, have an unknown type or lack a frequency, and
    // also commands such as Delay and GraphicEQ. An unreadable preamp is ignored without being
    // counted: "-6dB" lacks the space that separates number from unit. Two preamps of -6 add up to
    // -12, as the gains of two stages in a row do.
    const Row rows[] = {
        {"Filter 7: ON\nFilter 8: ON XX Fc 100 Hz\nFilter 9: ON PK Gain 3 dB Q 1\nPreamp: 1 dB", true, 0, 1, 3},
        {"Delay: 10 ms\nGraphicEQ: 25 -3; 40 -2\nFilter: ON PK Fc 1 Hz Gain 1 dB", true, 1, std::nullopt, 2},
        {"Preamp: -6 dB\nPreamp: -6 dB\nFilter: ON PK Fc 1 Hz Gain 1 dB", true, 1, -12, 0},
        {"Preamp: -6dB\nFilter: ON PK Fc 1 Hz Gain 1 dB", true, 1, std::nullopt, 0},
        {"Preamp: nan dB\nPreamp: 1e999 dB\nFilter: ON PK Fc 1 Hz Gain 1 dB", true, 1, std::nullopt, 0},
        {"Device: Speakers", false, 0, std::nullopt, 0},
        {"Preamp: -2 dB", true, 0, -2, 0},
        {"", false, 0, std::nullopt, 0},
        {"just words\n# Filter: ON PK Fc 100 Hz Gain 1 dB\n   \n", false, 0, std::nullopt, 0},
        {"Filter: ON PK Fc 100 Hz Gain 1 dB\r\nPreamp: -1 dB\r\n", true, 1, -1, 0},
        {"Filter: ON PK Fc inf Hz Gain 1 dB", false, 0, std::nullopt, 0}, // no readable fc
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const std::optional<ApoConfig::Result> res = ApoConfig::parse(QString::fromLatin1(r.text));
        ASSERT_EQ(res.has_value(), r.some);
        // There is nothing further to compare, so the filter and skip columns of such rows are not
        // checked.
        if (!res)
            continue;
        EXPECT_EQ(res->filters.size(), r.filters);
        EXPECT_EQ(res->preamp, r.preamp);
        EXPECT_EQ(res->skipped, r.skipped);
    }
}

TEST(ApoConfig, ReadsBackTheCodeItWritesForEveryType) {
    for (FilterType t : filterType::allCases) {
        SCOPED_TRACE(filterType::name(t).toStdString());
        // The code written comes from two places, ApoConfig and filterType, and they must agree.
        // The next check makes sure that the parser turns each code back into the same type.
        EXPECT_EQ(ApoConfig::codeFor(t), filterType::apoCode(t));
        EXPECT_EQ(ApoConfig::typeForCode(ApoConfig::codeFor(t)), t);
    }
}

TEST(ApoConfig, Channels) {
    // Each channel line replaces the one before it. Naming both sides, "all" or nothing at all
    // means both channels, a repeated name counts once, and case does not matter.
    const std::optional<ApoConfig::Result> r = ApoConfig::parse("Channel: L\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel: R\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel: L R\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel: l\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel: all\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel: R R\nFilter: ON PK Fc 100 Hz Gain 1 dB\n"
                                                                "Channel:\nFilter: ON PK Fc 100 Hz Gain 1 dB\n");
    ASSERT_TRUE(r.has_value());
    QList<EqChannel> got;
    for (const EqFilter &f : r->filters)
        got << f.channel;
    // Compared as a whole list, so the order of the filters in the text is checked too.
    EXPECT_EQ(got, (QList<EqChannel>{EqChannel::Left, EqChannel::Right, EqChannel::Both, EqChannel::Left,
                                     EqChannel::Both, EqChannel::Right, EqChannel::Both}));
}

TEST(ApoConfig, BoundsPastedText) {
    // More than 100 filters: the rest are counted, not read.
    QString many;
    // The frequency rises by 1 Hz per line, which shows which filters were kept: the hundredth has
    // i = 99 and so 199 Hz. The other 30 lines count as skipped.
    for (int i = 0; i < 130; ++i)
        many += QStringLiteral("Filter %1: ON PK Fc %2 Hz Gain 1 dB\n").arg(i + 1).arg(100 + i);
    const auto r = ApoConfig::parse(many);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->filters.size(), 100);
    EXPECT_EQ(r->filters.last().freq, 199.0f);
    EXPECT_EQ(r->skipped, 30);

    // More than 64 KiB: whole lines inside the bound are read, later lines with a key are counted.
    QString big = QStringLiteral("Preamp: -1 dB\n");
    // A padding line is 66 characters with its line break, so the loop ends between 100 and 35
    // characters below the bound. The padding consists of comments, which are not counted as
    // skipped.
    while (big.size() < ApoConfig::maxTextChars - 100)
        big += QStringLiteral("# padding padding padding padding padding padding padding padding\n");
    // This line is 239 characters long, so it starts inside the bound and ends outside it. It must
    // be dropped whole: read up to the cut, it would pass as a valid 100 Hz peak.
    big += QStringLiteral("Filter: ON PK Fc 100 Hz Gain 1 dB Q 1 ") + QString(200, u'x') + u'\n'; // crosses the bound
    big += QStringLiteral("Preamp: -5 dB\nFilter: ON PK Fc 200 Hz Gain 1 dB\n");
    const auto b = ApoConfig::parse(big);
    ASSERT_TRUE(b.has_value());
    // The second preamp lies past the bound; had it been read, the sum would be -6.
    EXPECT_EQ(b->preamp, -1.0f);
    EXPECT_TRUE(b->filters.isEmpty());
    // The line across the bound and the two after it.
    EXPECT_EQ(b->skipped, 3);
}

TEST(ApoConfig, Formatting) {
    struct Row {
        double v;
        const char *text;
    };
    // At most two decimals, with trailing zeros removed and no exponent even for a million. A
    // small negative number keeps its sign and becomes "-0". The double nearest to 0.005 lies
    // slightly above it, so it rounds up to 0.01.
    const Row nums[] = {{1000, "1000"}, {31.25, "31.25"}, {4.5, "4.5"},    {0.707, "0.71"},   {0, "0"},
                        {-0.001, "-0"}, {-3, "-3"},       {0.005, "0.01"}, {120.10, "120.1"}, {1e6, "1000000"}};
    for (const Row &r : nums)
        EXPECT_EQ(ApoConfig::n(r.v), QString::fromLatin1(r.text)) << r.v;

    EqProfile flat = EqProfile::flat();
    // The preamp line is written even at 0 dB, while flat bands are not.
    EXPECT_EQ(ApoConfig::format(flat), "# Flat, from Quavora\nPreamp: 0 dB\n");

    // Off filters, zero gains, channel switches, the gentle slope, the cascade of 48 and the name on one line.
    EqProfile p = EqProfile::flat();
    // Each line break character becomes a space, so the \r\n leaves two. Kept as it is, a break
    // would end the comment line, and the rest of the name could be read as a command.
    p.name = "Two\nlines\r\nname";
    auto make = [](FilterType t, float f, float g, float q, int slope, EqChannel ch, bool on) {
        return fixtures::filter(t, f, g, q, slope, ch, "i", on);
    };
    // The seven filters become 13 lines: the two steep low-passes give four each and the other
    // five give one each. A slope of 1000000 is capped at 48 and so gives the same four lines as
    // 48 itself.
    p.filters = {make(FilterType::Peak, 100, 0, 1, 12, EqChannel::Both, false),
                 make(FilterType::HighShelf, 9000, 2, 0.7f, 12, EqChannel::Left, true),
                 make(FilterType::HighPass, 20, 0, 0.707f, 6, EqChannel::Both, true),
                 make(FilterType::LowPass, 18000, 0, 0.707f, 48, EqChannel::Right, true),
                 make(FilterType::LowPass, 18000, 0, 0.707f, 1000000, EqChannel::Right, true),
                 make(FilterType::Notch, 60, 0, 30, 12, EqChannel::Right, true),
                 make(FilterType::LowPass, 19000, 0, 0.9f, 12, EqChannel::Right, true)};
    // The switched-off peak is written with its zero gain, although a flat graphic band would be
    // left out. "Channel: all" is needed before the high-pass because the earlier "Channel: L"
    // would otherwise still hold. The note about the first-order filter takes no number. The Q
    // values 0.51, 0.6, 0.9 and 2.56 are those of the 48 dB/oct cascade rounded to two decimals.
    EXPECT_EQ(ApoConfig::format(p),
              "# Two lines  name, from Quavora\n"
              "Preamp: 0 dB\n"
              "Filter 1: OFF PK Fc 100 Hz Gain 0 dB Q 1\n"
              "Channel: L\n"
              "Filter 2: ON HSC Fc 9000 Hz Gain 2 dB Q 0.7\n"
              "Channel: all\n"
              "# 6 dB/oct high pass: APO has no first-order filter, so this is a gentle 12 dB/oct one\n"
              "Filter 3: ON HPQ Fc 20 Hz Q 0.5\n"
              "Channel: R\n"
              "Filter 4: ON LPQ Fc 18000 Hz Q 0.51\n"
              "Filter 5: ON LPQ Fc 18000 Hz Q 0.6\n"
              "Filter 6: ON LPQ Fc 18000 Hz Q 0.9\n"
              "Filter 7: ON LPQ Fc 18000 Hz Q 2.56\n"
              "Filter 8: ON LPQ Fc 18000 Hz Q 0.51\n"
              "Filter 9: ON LPQ Fc 18000 Hz Q 0.6\n"
              "Filter 10: ON LPQ Fc 18000 Hz Q 0.9\n"
              "Filter 11: ON LPQ Fc 18000 Hz Q 2.56\n"
              "Filter 12: ON NO Fc 60 Hz Q 30\n"
              "Filter 13: ON LPQ Fc 19000 Hz Q 0.9\n");

    // The gentle high-pass reads back as a 12 dB/oct one with Q 0.5.
    const auto back = ApoConfig::parse(ApoConfig::format(p));
    ASSERT_TRUE(back.has_value());
    // The name line and the note about the gentle slope are comments, so neither counts as
    // skipped.
    EXPECT_EQ(back->skipped, 0);
    // Reading does not join a cascade again: each section comes back as a filter of its own, so
    // there are 13 and not the 7 of the profile.
    ASSERT_EQ(back->filters.size(), 13);
    EXPECT_EQ(back->filters[2].type, FilterType::HighPass);
    EXPECT_EQ(back->filters[2].slope, 12);
    EXPECT_EQ(back->filters[2].q, 0.5f);
    EXPECT_FALSE(back->filters[0].on);
    EXPECT_EQ(back->filters[1].channel, EqChannel::Left);
    EXPECT_EQ(back->filters[2].channel, EqChannel::Both);
    EXPECT_EQ(back->filters[12].channel, EqChannel::Right);
}

TEST(ApoConfig, Numbers) {
    struct Row {
        const char *token;
        std::optional<float> value;
    };
    // The whole token has to be a number: a unit stuck to it, a leading space, a decimal comma or
    // a hex prefix gives no value instead of a partial one. One leading plus sign is allowed.
    // Values that are not finite are refused, including 1e999, which overflows, so none of them
    // can reach a filter's settings through this function.
    const Row rows[] = {{"-3.5", -3.5f},          {"1e3", 1000.0f},      {"+2", 2.0f},          {".5", 0.5f},
                        {"-3.5dB", std::nullopt}, {" 1", std::nullopt},  {"inf", std::nullopt}, {"nan", std::nullopt},
                        {"1e999", std::nullopt},  {"", std::nullopt},    {"+", std::nullopt},   {"+-1", std::nullopt},
                        {"1,5", std::nullopt},    {"0x10", std::nullopt}};
    for (const Row &r : rows)
        EXPECT_EQ(ApoConfig::number(QString::fromLatin1(r.token)), r.value) << r.token;
}
