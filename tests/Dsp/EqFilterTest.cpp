/*
 * Checks how the settings of an EQ filter become biquad sections, and how such filters are built
 * from graphic gains and converted to and from JSON. The section tests call sections() with a
 * sample rate and compare the result with Biquad::design, with hand-derived first-order
 * coefficients, or with the Q recovered from a coefficient. An empty section list is how a filter
 * says it has no effect, and that covers switched-off filters as well as unusable numbers. The
 * JSON tests pin the exact text written, the defaults for bad fields and the round trip.
 */
#include "Dsp/EqFilter.h"
#include "support/EqFixtures.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <numbers>

using fixtures::filter;

namespace {

// Coefficients are ordered b0, b1, b2, a1, a2 with a0 divided out. A first-order section has no
// second delay term, so b2 and a2 are exactly zero and no tolerance is needed.
bool firstOrder(const Biquad::Coeffs &c) { return c[2] == 0 && c[4] == 0; }

// The Q a low-pass cookbook section was designed with: a2 = (1 - alpha) / (1 + alpha), alpha = sin w0 / 2Q.
double lowPassQ(const Biquad::Coeffs &c, double fs, double f) {
    // Solves the a2 formula for alpha. With fs 48000, f 2000 and Q 0.5412, alpha is 0.2588 /
    // 1.0824 = 0.2391 and a2 is 0.7609 / 1.2391 = 0.6141; going back, 0.3859 / 1.6141 gives 0.2391
    // again.
    const double alpha = (1 - c[4]) / (1 + c[4]);
    return std::sin(2 * std::numbers::pi * f / fs) / (2 * alpha);
}

void expectCoeffs(const Biquad::Coeffs &a, const Biquad::Coeffs &b) {
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12) << "coefficient " << i;
}

} // namespace

TEST(EqFilter, ButterworthCascadesPerSlope) {
    struct Row {
        int slope;
        // Q of each second-order section in the order sections() returns them, lowest first. A
        // second-order section adds 12 dB/oct and a first-order one 6, so slope 24 needs two
        // sections and slope 30 needs two plus a first-order one.
        std::vector<double> qs;
        bool firstOrderLast;
    };
    const Row rows[] = {
        {18, {0.5774}, true},
        {20, {0.5774}, true}, // not a multiple of 6: acts as 18
        {24, {0.5412, 1.3066}, false},
        {30, {0.5257, 0.8507}, true},
        {36, {0.5176, 0.7071, 1.9319}, false},
        {48, {0.5098, 0.6013, 0.9000, 2.5629}, false},
        {96, {0.5098, 0.6013, 0.9000, 2.5629}, false}, // capped at the steepest offered slope
        {std::numeric_limits<int>::max(), {0.5098, 0.6013, 0.9000, 2.5629}, false},
    };
    const double fs = 48000, f = 2000;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.slope);
        // A q of 3 is passed so that a cascade that wrongly used it would miss each expected value
        // by far.
        const auto secs = filter(FilterType::LowPass, float(f), 0, 3.0f, r.slope).sections(fs);
        // Asserted before the loop, which indexes secs by the length of qs.
        ASSERT_EQ(secs.size(), r.qs.size() + (r.firstOrderLast ? 1 : 0));
        for (size_t k = 0; k < r.qs.size(); ++k) {
            EXPECT_FALSE(firstOrder(secs[k]));
            EXPECT_NEAR(lowPassQ(secs[k], fs, f), r.qs[k], 1e-4); // the filter's own q (3) is not used
        }
        // When there is a first-order section it comes last; for the even orders the last one must
        // be second-order.
        EXPECT_EQ(firstOrder(secs.back()), r.firstOrderLast);
    }
}

TEST(EqFilter, SlopeSixAndTwelve) {
    const auto six = filter(FilterType::HighPass, 1000, 0, 2.0f, 6).sections(44100);
    ASSERT_EQ(six.size(), 1u);
    // The bilinear transform of a one-pole filter, with K as the prewarped corner. Here K is about
    // 0.0714, so b0 is 0.9334 and a1 is -0.8668. The high-pass has b0 + b1 = 0 and so blocks DC,
    // while the low-pass below has equal b0 and b1 and a gain of 1 at DC.
    const double K = std::tan(std::numbers::pi * 1000 / 44100);
    expectCoeffs(six[0], {1 / (K + 1), -1 / (K + 1), 0, (K - 1) / (K + 1), 0});
    // A slope of 3 is below the gentlest one and acts as 6, so the filter still has a section.
    const auto lp6 = filter(FilterType::LowPass, 1000, 0, 2.0f, 3).sections(44100);
    ASSERT_EQ(lp6.size(), 1u);
    expectCoeffs(lp6[0], {K / (K + 1), K / (K + 1), 0, (K - 1) / (K + 1), 0});

    // At 12 dB/oct the filter's own q is used, here 2.0. Only the steeper cascades bring their own
    // Q values.
    const auto twelve = filter(FilterType::LowPass, 1000, 0, 2.0f, 12).sections(44100);
    ASSERT_EQ(twelve.size(), 1u);
    expectCoeffs(twelve[0], Biquad::design(FilterType::LowPass, 44100, 1000, 0, 2.0));
}

TEST(EqFilter, ClampsFrequencyAndQ) {
    struct Row {
        EqFilter f;
        double fs;
        Biquad::Coeffs expected;
    };
    // The frequency is held between 1 Hz and 0.49 of the sample rate, 0.49 * 44100 = 21609, which
    // keeps it below Nyquist. Q is held between 0.025 and 100, and a negative Q ends at the lower
    // bound as well.
    const Row rows[] = {
        {filter(FilterType::Peak, 22000, 3, 1), 44100, Biquad::design(FilterType::Peak, 44100, 21609, 3, 1)},
        {filter(FilterType::Peak, 0.5f, 3, 1), 44100, Biquad::design(FilterType::Peak, 44100, 1, 3, 1)},
        {filter(FilterType::BandPass, 500, 0, 0.01f), 48000,
         Biquad::design(FilterType::BandPass, 48000, 500, 0, 0.025)},
        {filter(FilterType::Notch, 500, 0, 500), 48000, Biquad::design(FilterType::Notch, 48000, 500, 0, 100)},
        {filter(FilterType::AllPass, 500, 0, -1), 48000, Biquad::design(FilterType::AllPass, 48000, 500, 0, 0.025)},
        // Types without gain ignore it.
        {filter(FilterType::Notch, 500, 9, 2), 48000, Biquad::design(FilterType::Notch, 48000, 500, 0, 2)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(filterType::name(r.f.type).toStdString());
        const auto secs = r.f.sections(r.fs);
        ASSERT_EQ(secs.size(), 1u);
        expectCoeffs(secs[0], r.expected);
    }
}

TEST(EqFilter, FiltersThatDoNothingHaveNoSections) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    EqFilter off = filter(FilterType::Peak, 1000, 12);
    off.on = false;
    struct Row {
        const char *why;
        EqFilter f;
        double fs;
        size_t count;
    };
    // The gain limit is 0.01 dB in either direction for peaks and shelves. As a float 0.01f is
    // slightly less than the double 0.01, so the limit has to be compared in float precision or
    // the "just enough gain" row would fail. The cookbook amplitude is 10^(gain / 40): at 300 dB
    // it is about 3.2e7 and still usable, while at 1e6 it overflows and at -1e6 it becomes zero,
    // and neither gives finite coefficients.
    const Row rows[] = {
        {"off", off, 48000, 0},
        {"tiny gain", filter(FilterType::Peak, 1000, 0.005f), 48000, 0},
        {"tiny negative shelf", filter(FilterType::LowShelf, 1000, -0.009f), 48000, 0},
        {"just enough gain", filter(FilterType::HighShelf, 1000, 0.01f), 48000, 1},
        {"zero gain low-pass still filters", filter(FilterType::LowPass, 1000, 0), 48000, 1},
        {"nan gain", filter(FilterType::Peak, 1000, nan), 48000, 0},
        {"inf freq", filter(FilterType::Peak, inf, 3), 48000, 0},
        {"nan freq", filter(FilterType::LowPass, nan), 48000, 0},
        {"inf q", filter(FilterType::Peak, 1000, 3, inf), 48000, 0},
        {"nan q on a cascade", filter(FilterType::LowPass, 1000, 0, nan, 24), 48000, 0},
        {"no sample rate", filter(FilterType::Peak, 1000, 3), 0, 0},
        {"nan sample rate", filter(FilterType::Peak, 1000, 3), std::nan(""), 0},
        {"gain beyond any use", filter(FilterType::Peak, 1000, 1e6f), 48000, 0},
        {"cut beyond any use", filter(FilterType::Peak, 1000, -1e6f), 48000, 0},
        {"huge but finite gain still designs", filter(FilterType::HighShelf, 1000, 300), 48000, 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.f.sections(r.fs).size(), r.count) << r.why;
}

TEST(EqFilter, GraphicBands) {
    // Band i sits at 31.25 * 2^i Hz, so index 2 is 125 Hz. Flat bands are left out, but the id
    // keeps the position in the gain list and not the place in the result. A list shorter than ten
    // is accepted.
    const QList<EqFilter> g = EqFilter::graphic({0, 0, 3});
    ASSERT_EQ(g.size(), 1);
    EXPECT_EQ(g[0].id, "band2");
    EXPECT_EQ(g[0].type, FilterType::Peak);
    EXPECT_EQ(g[0].freq, 125.0f);
    EXPECT_EQ(g[0].gain, 3.0f);
    EXPECT_EQ(g[0].q, 1.41f);
    EXPECT_EQ(g[0].slope, 12);
    EXPECT_EQ(g[0].channel, EqChannel::Both);
    EXPECT_TRUE(g[0].on);

    // The last gain used is -4 at index 9, where 31.25 * 512 = 16000. The 0.005 counts as flat
    // under the same limit as in sections().
    const QList<EqFilter> all = EqFilter::graphic({1, -1, 0.005f, 2, 2, 2, 2, 2, 2, -4, 9, 9});
    ASSERT_EQ(all.size(), 9); // band2 is flat, gains past band9 are ignored
    EXPECT_EQ(all.first().id, "band0");
    EXPECT_EQ(all.first().freq, 31.25f);
    EXPECT_EQ(all.last().id, "band9");
    EXPECT_EQ(all.last().freq, 16000.0f);
    EXPECT_EQ(all.last().gain, -4.0f);
}

TEST(EqFilter, JsonFormAndIdentity) {
    EqFilter f = filter(FilterType::HighShelf, 8000, -2.5f, 0.707f, 12);
    f.id = "A1";
    f.channel = EqChannel::Right;
    f.on = false;
    // Qt writes object keys in alphabetical order, so the whole text can be compared. The float
    // 0.707f widened to double is 0.70700001716..., so toJson has to shorten the number to give
    // the plain 0.707 expected here.
    const QByteArray json = QJsonDocument(f.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(
        json,
        R"({"channel":"Right","freq":8000,"gain":-2.5,"id":"A1","on":false,"q":0.707,"slope":12,"type":"HighShelf"})");

    EqFilter g = f;
    EXPECT_EQ(f, g);
    // Equal filters must hash alike, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(f), qHash(g));
    // The slope counts towards equality even on a shelf.
    g.slope = 24;
    EXPECT_NE(f, g);

    for (FilterType t : filterType::allCases)
        EXPECT_EQ(filterType::fromName(filterType::name(t)), t);
    EXPECT_FALSE(filterType::fromName("peak").has_value()); // case-sensitive
    // An unknown channel name falls back to Both, whereas an unknown type name gives no value and
    // leaves the choice to the caller.
    EXPECT_EQ(eqChannel::fromName("Left"), EqChannel::Left);
    EXPECT_EQ(eqChannel::fromName("left"), EqChannel::Both);
}

TEST(FilterType, NamesOfEveryCase) {
    struct Row {
        FilterType type;
        const char *name, *title, *apoCode;
    };
    const Row rows[] = {
        {FilterType::Peak, "Peak", "Peak", "PK"},
        {FilterType::LowShelf, "LowShelf", "Low Shelf", "LSC"},
        {FilterType::HighShelf, "HighShelf", "High Shelf", "HSC"},
        {FilterType::LowPass, "LowPass", "Low Pass", "LPQ"},
        {FilterType::HighPass, "HighPass", "High Pass", "HPQ"},
        {FilterType::BandPass, "BandPass", "Band Pass", "BP"},
        {FilterType::Notch, "Notch", "Notch", "NO"},
        {FilterType::AllPass, "AllPass", "All Pass", "AP"},
    };
    // Makes a newly added type fail here until it gets a row of its own.
    ASSERT_EQ(std::size(rows), filterType::allCases.size());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(filterType::name(r.type), r.name);
        EXPECT_EQ(filterType::title(r.type), r.title);
        EXPECT_EQ(filterType::apoCode(r.type), r.apoCode);
    }
}

TEST(EqFilter, ReadsLenientlyWithDefaults) {
    const auto read = [](const char *json) {
        // A JSON document needs an array or object at its top level, so the text is wrapped in an
        // array and taken out again. That lets the checks below pass a bare number or string to
        // fromJson.
        return EqFilter::fromJson(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
    };
    const std::optional<EqFilter> onlyFreq = read(R"({"freq": 250})");
    ASSERT_TRUE(onlyFreq.has_value());
    EXPECT_EQ(onlyFreq->type, FilterType::Peak);
    EXPECT_EQ(onlyFreq->freq, 250.0f);
    EXPECT_EQ(onlyFreq->gain, 0.0f);
    EXPECT_EQ(onlyFreq->q, 0.707f);
    EXPECT_EQ(onlyFreq->slope, 12);
    EXPECT_EQ(onlyFreq->channel, EqChannel::Both);
    EXPECT_TRUE(onlyFreq->on);
    // A missing id is replaced by a new UUID without braces, 36 characters, in upper case.
    EXPECT_EQ(onlyFreq->id.size(), 36);
    EXPECT_EQ(onlyFreq->id, onlyFreq->id.toUpper());
    EXPECT_NE(read("{}")->id, read("{}")->id); // fresh per read

    struct Row {
        const char *json;
        EqFilter expected;
    };
    // Numbers may come as strings and a numeric id becomes text. A field that cannot be read falls
    // back to its default without spoiling the others: in the second row the null frequency gives
    // 1000, the empty array gives q 0.707, and slope 1e20, far outside int, gives 12.
    const Row rows[] = {
        {R"({"id":"a","type":"LowPass","freq":"80","gain":3,"q":"1.5","slope":"24","channel":"Right","on":0})",
         [] {
             EqFilter f = filter(FilterType::LowPass, 80, 3, 1.5f, 24, EqChannel::Right, "a");
             f.on = false;
             return f;
         }()},
        {R"({"id":7,"type":"peak","freq":null,"gain":"x","q":[],"slope":1e20,"channel":"left","on":"true"})",
         filter(FilterType::Peak, 1000, 0, 0.707f, 12, EqChannel::Both, "7")},
        {R"({"id":"b","type":"Notch","slope":30.9,"channel":"Left","on":"yes"})",
         [] {
             // The fraction of the slope is cut off, 30.9 to 30. The text "yes" switches the
             // filter off instead of falling back to the default of on, while "true" in the row
             // above counts as on.
             EqFilter f = filter(FilterType::Notch, 1000, 0, 0.707f, 30, EqChannel::Left, "b");
             f.on = false;
             return f;
         }()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.json);
        const std::optional<EqFilter> f = read(r.json);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(*f, r.expected);
    }

    // Something that is not an object gives no filter at all, unlike the empty object, which gives
    // one made of defaults.
    EXPECT_FALSE(read("3").has_value());
    EXPECT_FALSE(read(R"("Peak")").has_value());

    // Out-of-float-range numbers become infinities, and such a filter does nothing.
    const std::optional<EqFilter> huge = read(R"({"freq": 1e300, "gain": 6})");
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(std::isinf(huge->freq));
    EXPECT_TRUE(huge->sections(48000).empty());

    // Round trip.
    EqFilter f = filter(FilterType::HighShelf, 8123.5f, -2.25f, 0.707f, 12, EqChannel::Left, "rt");
    // The numbers shortened for writing must still read back to the very same float, since
    // equality is exact.
    EXPECT_EQ(EqFilter::fromJson(f.toJson()), f);
}
