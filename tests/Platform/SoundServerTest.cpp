/*
 * Starts a private PulseAudio server, changes its sinks with pactl, and checks what an
 * AudioSession built on a SoundServer reports. Changes arrive asynchronously, so each test
 * connects its handlers first, makes a change, and spins the event loop until the expected signal
 * or state is there. Where no server can be started, the tests that need one are skipped.
 */
#include "Platform/SoundServer.h"
#include "Platform/AudioSession.h"
#include "support/PrivateSoundServer.h"

#include <gtest/gtest.h>

TEST(SoundServer, FollowsSinksAndTheDefaultOutput) {
    PrivateSoundServer pulse({{"alsa_output.pci-0000_00_1f.3.analog-stereo", "Speakers"},
                              {"bluez_sink.00_11_22_33_44_55.a2dp_sink", "Buds"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    AudioSession session(std::make_unique<SoundServer>(pulse.address()));
    // Counting starts once the session exists, so the state it began with is not a change.
    int changes = 0;
    QObject::connect(&session, &AudioSession::routeChanged, [&] { ++changes; });

    const QList<AudioPort> first = session.outputs();
    ASSERT_EQ(first.size(), 2);
    // The port's id is the sink's name on the server, and its visible name is the description.
    EXPECT_EQ(first[0],
              (AudioPort{AudioPort::builtInSpeaker, "Speakers", "alsa_output.pci-0000_00_1f.3.analog-stereo"}));
    EXPECT_EQ(first[1].portType, AudioPort::bluetoothA2DP);
    EXPECT_EQ(first[1].portName, "Buds");

    // Choosing another default output is a route change.
    ASSERT_TRUE(pulse.pactl({"set-default-sink", "bluez_sink.00_11_22_33_44_55.a2dp_sink"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return changes == 1; }));
    EXPECT_EQ(session.currentRoute().first().portName, "Buds");

    // A new device that does not become the default changes the list, not the route.
    ASSERT_TRUE(pulse.pactl({"load-module", "module-null-sink", "sink_name=hdmi_output.hdmi-stereo",
                             "sink_properties=device.description=TV"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return session.outputs().size() == 3; }));
    // The list has grown by now; the extra wait gives a wrongly sent route change time to show up.
    testutil::spinFor(50);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session.outputs().last().portType, AudioPort::hdmi);
}

TEST(SoundServer, NoServerMeansNoOutputs) {
    // Failing to connect leaves a usable object that answers with empty lists.
    SoundServer none("unix:/nonexistent/quavora/native", 2000);
    EXPECT_FALSE(none.connected());
    EXPECT_TRUE(none.sinks().isEmpty());
    AudioSession session(std::make_unique<SoundServer>("unix:/nonexistent/quavora/native", 2000));
    EXPECT_TRUE(session.currentRoute().isEmpty());
}

// The server going away and coming back is a reset of the media services, not a route change.
TEST(SoundServer, ARestartedServerIsAMediaServicesReset) {
    PrivateSoundServer pulse({{"quavora_a", "A"}, {"quavora_b", "B"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    AudioSession session(std::make_unique<SoundServer>(pulse.address()));
    int routes = 0, resets = 0;
    QStringList events;
    QObject::connect(&session, &AudioSession::routeChanged, [&] { ++routes; });
    QObject::connect(&session, &AudioSession::mediaServicesLost, [&] { events << "lost"; });
    QObject::connect(&session, &AudioSession::mediaServicesReset, [&] {
        ++resets;
        events << "reset";
    });
    // The restart has to hit a session that already had an output, or there would be no loss to
    // report.
    ASSERT_TRUE(session.outputAvailable());
    ASSERT_TRUE(pulse.restart());
    ASSERT_TRUE(testutil::spinUntil([&] { return resets == 1; }));
    EXPECT_EQ(events, QStringList({"lost", "reset"})); // the loss is told first, once
    // After the restart the same default output is back, and neither losing nor regaining it
    // counted as a route change.
    EXPECT_EQ(routes, 0);
    EXPECT_TRUE(session.outputAvailable());
    // On an empty route value(0) gives a default port, so the comparison fails instead of reading
    // past the end.
    EXPECT_EQ(session.currentRoute().value(0).id, "quavora_a");
    // Once more: the server is asked again after every loss.
    ASSERT_TRUE(pulse.restart());
    ASSERT_TRUE(testutil::spinUntil([&] { return resets == 2; }));
    EXPECT_EQ(events, QStringList({"lost", "reset", "lost", "reset"}));
}

TEST(SoundServer, RouteChangeReasons) {
    PrivateSoundServer pulse(QList<QPair<QString, QString>>{{"quavora_a", "A"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    AudioSession session(std::make_unique<SoundServer>(pulse.address()));
    QList<int> reasons;
    QObject::connect(&session, &AudioSession::routeChanged, [&](int r) { reasons << r; });
    // load-module prints the new module's index, which is kept so that exactly this sink can be
    // unloaded later. The output ends in a newline, hence the trim.
    const QString module = pulse.pactlOutput({"load-module", "module-null-sink", "sink_name=quavora_b"}).trimmed();
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(pulse.pactl({"set-default-sink", "quavora_b"}));
    // Loading the sink and making it the default together give one report, since only the second
    // step changes the route.
    ASSERT_TRUE(testutil::spinUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(reasons[0], AudioSession::newDeviceAvailable);
    // The output in use goes: the server falls back to the other one.
    ASSERT_TRUE(pulse.pactl({"unload-module", module}));
    ASSERT_TRUE(testutil::spinUntil([&] { return reasons.size() == 2; }));
    EXPECT_EQ(reasons[1], AudioSession::oldDeviceUnavailable);
    EXPECT_EQ(session.currentRoute().value(0).id, "quavora_a");
}
