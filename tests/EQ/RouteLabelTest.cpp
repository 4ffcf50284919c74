// The output button's label: a symbol per kind of output, and the equaliser's profile after the name.
#include "EQ/RouteLabel.h"
#include "Platform/AudioPort.h"

#include <gtest/gtest.h>

TEST(RouteLabel, NamesTheProfileOnlyWhenTheEqualiserShapesTheSound) {
    // The profile's name differs from the output's "Speakers" only in case, yet the expected label
    // ends in "EQ", so the match has to ignore case; an exact comparison would give "Speakers ·
    // SPEAKERS".
    EqProfile same;
    same.name = QStringLiteral("SPEAKERS");
    EqProfile other;
    other.name = QStringLiteral("Bass Boost");
    struct Case {
        const char *name;
        bool enabled;
        std::optional<EqProfile> active;
        QString text;
    };
    // The last two rows each take away one condition: one keeps a profile with the equaliser off,
    // the other switches it on without a profile. Both must leave the bare output name.
    const Case cases[] = {
        {"profile named like the output", true, same, QStringLiteral("Speakers · EQ")},
        {"profile of another name", true, other, QStringLiteral("Speakers · Bass Boost")},
        {"equaliser off", false, other, QStringLiteral("Speakers")},
        {"no profile", true, std::nullopt, QStringLiteral("Speakers")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteLabel r = RouteLabel::of(OutputDevice::speaker(), c.enabled, c.active);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.symbol, QStringLiteral("desktopcomputer"));
    }
}

TEST(RouteLabel, OneSymbolPerKind) {
    // Kinds may share a symbol, and the made-up type "Something" pins the fallback for a port type
    // that has no symbol of its own.
    const std::pair<QString, QString> cases[] = {
        {AudioPort::builtInSpeaker, "desktopcomputer"},
        {AudioPort::headphones, "headphones"},
        {AudioPort::bluetoothA2DP, "headphones"},
        {AudioPort::usbAudio, "cable.connector"},
        {AudioPort::hdmi, "airplayaudio"},
        {AudioPort::airPlay, "airplayaudio"},
        {AudioPort::carAudio, "car.fill"},
        {QStringLiteral("Something"), "hifispeaker"},
    };
    for (const auto &[type, symbol] : cases) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(RouteLabel::of(OutputDevice{type, QStringLiteral("Out")}, false, std::nullopt).symbol, symbol);
    }
}

TEST(RouteLabel, TheComputersOwnOutputIsNamedAsTheDesktopNamesIt) {
    const RouteLabel r =
        RouteLabel::of(OutputDevice::of(AudioPort{AudioPort::builtInSpeaker, QStringLiteral("Laptop Speakers"), "x"}),
                       false, std::nullopt);
    // Comparing whole labels checks symbol and text together. The extra parentheses keep the macro
    // from splitting the braces at their comma.
    EXPECT_EQ(r, (RouteLabel{QStringLiteral("desktopcomputer"), QStringLiteral("Laptop Speakers")}));
}
