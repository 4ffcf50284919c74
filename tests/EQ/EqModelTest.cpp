/*
 * Checks the value types the equalizer is built on: how a sound server id becomes a port type, a
 * device and a label, how an AudioSession reports route changes, and how EqState is read from and
 * written to JSON. Tables of rows feed the id, label and non-finite number checks, with the row's
 * text in the failure message. The state tests decode damaged input, compare the repaired result,
 * then encode and decode again to show that it is stable. The final test checks which bands and
 * filters of a profile reach its processing chain.
 */
#include "EQ/EqPresets.h"
#include "EQ/EqState.h"
#include "Platform/AudioSession.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(OutputDevice, PortTypesFromSoundServerIds) {
    struct Row {
        const char *id;
        QString type;
        DeviceKind kind;
    };
    // An id is a sink name, optionally followed by "#" and a port. The port separates outputs of
    // one card: "analog-stereo" alone is the speaker, but with "#analog-output-headphones" it is
    // headphones. For USB the bus wins over both the port and words in the product name, so a USB
    // headset stays usbAudio. For Bluetooth, headset or handsfree means HFP, while
    // "#headphone-output" stays A2DP.
    const Row rows[] = {
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", AudioPort::builtInSpeaker, DeviceKind::speaker},
        {"alsa_output.platform-bcm2835_audio.stereo-fallback", AudioPort::builtInSpeaker, DeviceKind::speaker},
        {"alsa_output.pci-0000_00_1f.3.hdmi-stereo-extra1", AudioPort::hdmi, DeviceKind::hdmi},
        {"alsa_output.pci-0000_01_00.1.DisplayPort-stereo", AudioPort::hdmi, DeviceKind::hdmi},
        {"alsa_output.usb-Focusrite_Scarlett_2i2-00.analog-stereo", AudioPort::usbAudio, DeviceKind::usb},
        {"alsa_output.usb-Logitech_USB_Headset-00.analog-stereo", AudioPort::usbAudio, DeviceKind::usb},
        {"bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink", AudioPort::bluetoothA2DP, DeviceKind::bluetooth},
        {"bluez_sink.00_1B_66_AA_BB_CC.headset_head_unit", AudioPort::bluetoothHFP, DeviceKind::bluetooth},
        {"bluez_output.00_1B_66_AA_BB_CC.1", AudioPort::bluetoothA2DP, DeviceKind::bluetooth},
        {"bluez_output.00_1B_66_AA_BB_CC.handsfree_head_unit", AudioPort::bluetoothHFP, DeviceKind::bluetooth},
        {"alsa_output.pci-0000_00_1f.3.iec958-stereo", AudioPort::lineOut, DeviceKind::wired},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo-headphones", AudioPort::headphones, DeviceKind::wired},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo#analog-output-headphones", AudioPort::headphones,
         DeviceKind::wired},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo#analog-output-speaker", AudioPort::builtInSpeaker,
         DeviceKind::speaker},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo#analog-output-lineout", AudioPort::lineOut, DeviceKind::wired},
        {"alsa_output.pci-0000_00_1f.3.hdmi-stereo#hdmi-output-0", AudioPort::hdmi, DeviceKind::hdmi},
        {"bluez_output.00_1B_66_AA_BB_CC.1#headset-output", AudioPort::bluetoothHFP, DeviceKind::bluetooth},
        {"bluez_output.00_1B_66_AA_BB_CC.1#headphone-output", AudioPort::bluetoothA2DP, DeviceKind::bluetooth},
        {"alsa_output.usb-Sennheiser_USB_headset-00.analog-stereo#analog-output-headphones", AudioPort::usbAudio,
         DeviceKind::usb},
        {"raop_output.Kitchen.local", AudioPort::airPlay, DeviceKind::hdmi},
        {"sysdefault:CARD=PCH", AudioPort::builtInSpeaker, DeviceKind::speaker},
        {"auto_null", AudioPort::other, DeviceKind::other},
        {"", AudioPort::other, DeviceKind::other},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(AudioPort::typeForDeviceId(r.id), r.type) << r.id;
        // Several types share a kind: headphones and line out are both wired, and airPlay is
        // grouped with hdmi. An unknown or empty id ends as other in both columns.
        EXPECT_EQ(OutputDevice::kindOf(AudioPort::typeForDeviceId(r.id)), r.kind) << r.id;
    }
    // No id in the table produces these three types, so their kinds are checked directly.
    EXPECT_EQ(OutputDevice::kindOf(AudioPort::builtInReceiver), DeviceKind::speaker);
    EXPECT_EQ(OutputDevice::kindOf(AudioPort::bluetoothLE), DeviceKind::bluetooth);
    EXPECT_EQ(OutputDevice::kindOf(AudioPort::carAudio), DeviceKind::car);
}

TEST(OutputDevice, DevicesAndLabels) {
    struct Row {
        AudioPort port;
        OutputDevice device;
        const char *label;
    };
    const Row rows[] = {
        // The computer's own output: one remembered device, named as the desktop names it.
        {{AudioPort::builtInSpeaker, "Built-in Audio Analog Stereo", "x"},
         OutputDevice::speaker(),
         "Built-in Audio Analog Stereo"},
        {{AudioPort::builtInReceiver, "Earpiece", "y"}, OutputDevice::speaker(), "Earpiece"},
        {{AudioPort::builtInSpeaker, " ", "x"}, OutputDevice::speaker(), "Speakers"},
        {{AudioPort::headphones, "Headphones", "z"}, {AudioPort::headphones, "Headphones"}, "Wired Headphones"},
        {{AudioPort::lineOut, "  ", "z"}, {AudioPort::lineOut, "  "}, "Wired Headphones"},
        {{AudioPort::headphones, "Studio Cans", "z"}, {AudioPort::headphones, "Studio Cans"}, "Studio Cans"},
        {{AudioPort::bluetoothA2DP, "", "b"}, {AudioPort::bluetoothA2DP, ""}, "Bluetooth"},
        {{AudioPort::bluetoothA2DP, "WH-1000", "b"}, {AudioPort::bluetoothA2DP, "WH-1000"}, "WH-1000"},
        {{AudioPort::usbAudio, "", "u"}, {AudioPort::usbAudio, ""}, "Usb"},
        {{AudioPort::hdmi, " ", "h"}, {AudioPort::hdmi, " "}, "Hdmi"},
        {{AudioPort::carAudio, "", "c"}, {AudioPort::carAudio, ""}, "Car"},
        {{AudioPort::other, "", "o"}, {AudioPort::other, ""}, "Other"},
        {{AudioPort::other, "Dummy Output", "o"}, {AudioPort::other, "Dummy Output"}, "Dummy Output"},
    };
    for (const Row &r : rows) {
        // The port's third field, its id, has no part in the device: the same type and name give
        // the same device on whichever sink.
        const OutputDevice d = OutputDevice::of(r.port);
        // The first and third rows have different labels yet both equal speaker(), so equality
        // does not look at the displayed name of the built-in output.
        EXPECT_EQ(d, r.device) << r.label;
        // A blank name falls back to a word for the kind, and the plain name "Headphones" becomes
        // "Wired Headphones". Any other name is shown as it is. The fallback affects the label
        // only; the device keeps its blank name.
        EXPECT_EQ(d.label(), QString::fromUtf8(r.label));
        EXPECT_EQ(d.toJson(), r.device.toJson()) << r.label; // the stored key keeps no name the system gave
    }
}

TEST(OutputDevice, SessionReportsTheInjectedRoute) {
    AudioSession session;
    int changes = 0;
    QObject::connect(&session, &AudioSession::routeChanged, [&] { ++changes; });
    EXPECT_TRUE(session.currentRoute().isEmpty());
    const AudioPort a{AudioPort::headphones, "Cans", "a"}, b{AudioPort::hdmi, "TV", "b"};
    session.injectOutputs(QList<AudioPort>{a, b});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session.outputs().size(), 2);
    // The first output in the list is the default, and the route holds that one alone even when
    // more are connected.
    EXPECT_EQ(session.currentRoute(), QList<AudioPort>{a});
    session.injectOutputs(QList<AudioPort>{a}); // default unchanged: no route change
    EXPECT_EQ(changes, 1);
    session.injectOutputs(QList<AudioPort>{b, a});
    EXPECT_EQ(changes, 2);
    // The route moves from b to a here, but false suppresses the signal, so the count stays at 2.
    session.injectOutputs(QList<AudioPort>{a}, false);
    EXPECT_EQ(changes, 2);
    // Losing the last output is a route change too, from a to an empty route.
    session.injectOutputs(QList<AudioPort>{});
    EXPECT_EQ(changes, 3);
}

TEST(EqState, ReadsLeniently) {
    const auto decode = [](const char *json) { return EqState::decode(QByteArray(json)); };
    // Only a JSON object is accepted as the root. The leniency below applies to what is inside it.
    EXPECT_FALSE(decode("[]").has_value());
    EXPECT_FALSE(decode("not json").has_value());

    const std::optional<EqState> empty = decode("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, EqState());
    // A state without profiles gets the flat one, so callers have a profile to work with even
    // after reading "{}".
    EXPECT_EQ(empty->profiles, QList<EqProfile>{EqProfile::flat()});

    const std::optional<EqState> s = decode(R"({"enabled":0,"automatic":"true","manualId":"m","defaultId":5,
        "antiClip":false,"profiles":[
            {"id":"a","name":"A","gains":[1,2,3,4,5,6,7,8,9,10,11,12],"preamp":"-2"},
            {"id":"b","gains":[1,2,3],"devices":[{"type":"Headphones","name":"X"},{"type":"HDMI"},{"name":"Y"}]},
            {"id":"c","gains":[1,"2",3],"filters":[{"freq":50},7,{"type":"Notch"}]},
            {},
            "junk"],
        "seenDevices":[{"type":"BuiltInSpeaker","name":""},{"type":1,"name":"n"}]})");
    ASSERT_TRUE(s.has_value());
    // Scalars of the wrong type are converted where they can be: 0 reads as false, "true" as true,
    // the number 5 as the id "5", and a preamp of "-2" as -2.
    EXPECT_FALSE(s->enabled);
    EXPECT_TRUE(s->automatic);
    EXPECT_EQ(s->manualId, "m");
    EXPECT_EQ(s->defaultId, "5");
    EXPECT_FALSE(s->antiClip);
    // Of the five entries only "junk" is dropped, as it is not an object. The empty object stays
    // and is filled with defaults.
    ASSERT_EQ(s->profiles.size(), 4);
    // Gains are brought to ten bands: twelve values lose the last two, and three values are
    // followed by seven zeros.
    EXPECT_EQ(s->profiles[0].gains, (QList<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(s->profiles[0].preamp, -2.0f);
    EXPECT_EQ(s->profiles[1].name, "Profile");
    EXPECT_EQ(s->profiles[1].gains, (QList<float>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    // A device needs both a type and a name as text. {"type":"HDMI"} lacks the name and
    // {"name":"Y"} the type, so only the first of the three remains.
    EXPECT_EQ(s->profiles[1].devices, (QList<OutputDevice>{{"Headphones", "X"}}));
    // Unlike the preamp, a gain written as text is not converted: "2" becomes 0, and its
    // neighbours 1 and 3 keep their places.
    EXPECT_EQ(s->profiles[2].gains, (QList<float>{1, 0, 3, 0, 0, 0, 0, 0, 0, 0})); // a bad band alone is zeroed
    ASSERT_EQ(s->profiles[2].filters.size(), 2);
    EXPECT_EQ(s->profiles[2].filters[1].type, FilterType::Notch);
    // A profile without an id is given a generated one, 36 characters long like a UUID without
    // braces.
    EXPECT_EQ(s->profiles[3].id.size(), 36);
    // The second entry goes because its type is a number, which is not converted here as it was
    // for defaultId.
    EXPECT_EQ(s->seenDevices, QList<OutputDevice>{OutputDevice::speaker()});

    // What is written reads back equal; "manualId" is left out when there is none.
    EXPECT_EQ(EqState::decode(s->encode()), s);
    EXPECT_FALSE(EqState::firstRun().encode().contains("manualId"));
    EXPECT_EQ(EqState::decode(EqState::firstRun().encode()), EqState::firstRun());
}

TEST(EqState, NonFiniteNumbersNeitherReachTheFileNorSpoilTheOtherBands) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        QList<float> gains;
        QList<float> expect;
    } cases[] = {
        {"infinities are the band's zero", {1, inf, -inf, 4, 5, 6, 7, 8, 9, 10}, {1, 0, 0, 4, 5, 6, 7, 8, 9, 10}},
        {"NaN is the band's zero", {1, 2, nan, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 0, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto &c : cases) {
        EqState s;
        EqFilter f;
        f.id = QStringLiteral("f");
        f.freq = nan;
        f.gain = inf;
        f.q = -inf;
        // The values after the gains are the devices, the filters and the preamp, so the infinity
        // at the end tests the preamp.
        s.profiles = {EqProfile{QStringLiteral("p"), QStringLiteral("P"), c.gains, {}, {f}, inf}};
        const QByteArray json = s.encode();
        // JSON has no infinity or NaN, and Qt writes such numbers as null. Finding no null shows
        // they were replaced before the text was made.
        EXPECT_FALSE(json.contains("null")) << c.what << ": " << json.constData();
        const std::optional<EqState> back = EqState::decode(json);
        ASSERT_TRUE(back.has_value()) << c.what;
        EXPECT_EQ(back->profiles[0].gains, c.expect) << c.what;
        EXPECT_EQ(back->profiles[0].preamp, 0.0f) << c.what;
        // The filter is dropped as a whole, whereas a bad gain or preamp is zeroed by itself.
        EXPECT_TRUE(back->profiles[0].filters.isEmpty()) << c.what << ": a filter that does nothing is not kept";
    }
    // Written by hand or by an older build: words, nulls and numbers beyond a float, band by band.
    const std::optional<EqState> read = EqState::decode(R"({"profiles":[{"id":"p","gains":
        [1,"inf","nan",5e52,null,-5e52,7,8,9,10],"preamp":1e300,"filters":[{"gain":-1e99},{"id":"ok","gain":2}]}]})");
    ASSERT_TRUE(read.has_value());
    // A float ends near 3.4e38, so 5e52 would turn into infinity if it were simply narrowed. It
    // counts as unusable, like the words and the null, and becomes 0 while the other bands keep
    // their values.
    EXPECT_EQ(read->profiles[0].gains, (QList<float>{1, 0, 0, 0, 0, 0, 7, 8, 9, 10}));
    EXPECT_EQ(read->profiles[0].preamp, 0.0f);
    // The gain of -1e99 costs the first filter its place, but the one after it is still read.
    ASSERT_EQ(read->profiles[0].filters.size(), 1);
    EXPECT_EQ(read->profiles[0].filters[0].id, "ok");
    EXPECT_EQ(EqState::decode(read->encode()), read);
}

TEST(EqState, FirstRunAndPresets) {
    const EqState s = EqState::firstRun();
    ASSERT_EQ(s.profiles.size(), 2);
    EXPECT_EQ(s.profiles[0], EqProfile::flat());
    EXPECT_EQ(s.profiles[1].id, "speaker");
    EXPECT_EQ(s.profiles[1].name, "Small Speaker Tune");
    EXPECT_EQ(s.profiles[1].gains, (QList<float>{5.5, 4.5, 3.5, 2.5, 1.5, 0, -1.5, -2.5, -3.5, -4}));
    // This link is what makes a first start on the built-in output use the tuned profile although
    // the default is "flat".
    EXPECT_EQ(s.profiles[1].devices, QList<OutputDevice>{OutputDevice::speaker()});
    EXPECT_EQ(s.defaultId, "flat");
    EXPECT_TRUE(s.enabled && s.automatic && s.antiClip);

    EXPECT_EQ(EqPresets::EQ_PRESETS.size(), 21u);
    EXPECT_STREQ(EqPresets::EQ_PRESETS.front().name, "Flat");
    // The size and this index pin the order of the table, so inserting or moving a preset has to
    // be matched here.
    EXPECT_STREQ(EqPresets::EQ_PRESETS[14].name, "R&B");
    EXPECT_STREQ(EqPresets::EQ_PRESETS.back().name, "Vocal Booster");
    EXPECT_EQ(EqPresets::gains("Loudness"), (QList<float>{6, 4, 0, 0, -2, 0, -1, -5, 5, 1}));
}

TEST(EqProfile, ChainKeepsBandsAndAudibleFilters) {
    EqProfile p = EqProfile::flat();
    // Only this band differs from 0, so it alone becomes a filter, named "band" plus its index.
    // The other nine add nothing to the chain.
    p.gains[3] = 2;
    EqFilter off, quiet, notch, loud;
    off.id = "off";
    off.gain = 6;
    off.on = false;
    quiet.id = "quiet";
    quiet.gain = 0.001f;
    notch.id = "notch";
    notch.type = FilterType::Notch;
    loud.id = "loud";
    loud.type = FilterType::LowShelf;
    loud.gain = -0.01f;
    p.filters = {off, quiet, notch, loud};
    QStringList ids;
    for (const EqFilter &f : p.chain())
        ids << f.id;
    // Bands come before the profile's own filters, which keep their order. "off" is left out
    // despite its 6 dB because it is switched off, and "quiet" because 0.001 dB is too little.
    // "loud" stays at -0.01 dB, so the cutoff goes by magnitude and lies between those two.
    // "notch" stays without any gain being set, since a notch cuts by its shape.
    EXPECT_EQ(ids, (QStringList{"band3", "notch", "loud"}));
}
