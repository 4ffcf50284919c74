// The output button's label: a symbol per kind of output, and the equaliser's profile after the name.
#include "EQ/RouteLabel.h"
#include "Platform/AudioPort.h"

#include <gtest/gtest.h>

TEST(RouteLabel, NamesTheProfileOnlyWhenTheEqualiserShapesTheSound) {
    EqProfile same;
    same.name = QStringLiteral("phone SPEAKER");
    EqProfile other;
    other.name = QStringLiteral("Bass Boost");
    struct Case {
        const char *name;
        bool enabled;
        std::optional<EqProfile> active;
        QString text;
    };
    const Case cases[] = {
        {"profile named like the output", true, same, QStringLiteral("Phone Speaker · EQ")},
        {"profile of another name", true, other, QStringLiteral("Phone Speaker · Bass Boost")},
        {"equaliser off", false, other, QStringLiteral("Phone Speaker")},
        {"no profile", true, std::nullopt, QStringLiteral("Phone Speaker")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteLabel r = RouteLabel::of(OutputDevice::speaker(), c.enabled, c.active);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.symbol, QStringLiteral("iphone"));
    }
}

TEST(RouteLabel, OneSymbolPerKind) {
    const std::pair<QString, QString> cases[] = {
        {AudioPort::builtInSpeaker, "iphone"},       {AudioPort::headphones, "headphones"},
        {AudioPort::bluetoothA2DP, "headphones"},    {AudioPort::usbAudio, "cable.connector"},
        {AudioPort::hdmi, "airplayaudio"},           {AudioPort::airPlay, "airplayaudio"},
        {AudioPort::carAudio, "car.fill"},           {QStringLiteral("Something"), "hifispeaker"},
    };
    for (const auto &[type, symbol] : cases) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(RouteLabel::of(OutputDevice{type, QStringLiteral("Out")}, false, std::nullopt).symbol, symbol);
    }
}
