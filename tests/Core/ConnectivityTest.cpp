/*
 * Checks how network reports become two flags, online and unmetered, and how listeners hear of a
 * change. A whole path given to apply takes effect at once, while separate reachability, medium
 * and metered reports are gathered for a window of coalesceMs and announced together. On both
 * routes a report that leaves the flags as they were calls no listener. The last test runs against
 * the system's own network backend where there is one.
 */
#include "Core/Connectivity.h"
#include "Core/Log.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

namespace {
struct Flags {
    bool online;
    bool unmetered;
};
} // namespace

TEST(Connectivity, PathSequencesGiveTheFlagsAndOneCallPerChange) {
    // A path counts as unmetered when it is satisfied and neither expensive nor constrained, so a
    // lost path clears both flags.
    const NetworkPath wifi{.satisfied = true};
    const NetworkPath none{.satisfied = false};
    const NetworkPath cellular{.satisfied = true, .expensive = true};
    const NetworkPath lowData{.satisfied = true, .constrained = true};
    const struct {
        const char *what;
        NetworkPath path;
        Flags flags;
        int calls; // listener calls so far
    } steps[] = {
        {"first path: wifi", wifi, {true, true}, 0},
        {"network lost", none, {false, false}, 1},
        {"back on wifi", wifi, {true, true}, 2},
        {"to cellular", cellular, {true, false}, 3},
        {"another cellular cell", cellular, {true, false}, 3},
        {"back on wifi", wifi, {true, true}, 4},
        {"another wifi network", wifi, {true, true}, 4},
        {"low-data mode on wifi", lowData, {true, false}, 5},
        {"lost while low-data", {.satisfied = false, .constrained = true}, {false, false}, 6},
        {"still lost", none, {false, false}, 6},
    };
    Connectivity net;
    int calls = 0;
    net.onChange([&] { ++calls; });
    // Both flags start as true, so the first wifi path changes nothing and makes no call.
    EXPECT_TRUE(net.online());
    EXPECT_TRUE(net.unmetered());
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        net.apply(s.path);
        EXPECT_EQ(net.online(), s.flags.online);
        EXPECT_EQ(net.unmetered(), s.flags.unmetered);
        EXPECT_EQ(calls, s.calls);
    }
}

TEST(Connectivity, ListenersRunInOrderAfterBothFlagsChanged) {
    Connectivity net;
    QSignalSpy onlineSpy(&net, &Connectivity::onlineChanged);
    QSignalSpy unmeteredSpy(&net, &Connectivity::unmeteredChanged);
    // Each listener records both flags as it finds them, so a call made between the two updates
    // would show one of them still true.
    std::vector<std::pair<int, Flags>> seen;
    for (int id = 0; id < 3; ++id)
        net.onChange([&, id] { seen.push_back({id, {net.online(), net.unmetered()}}); });

    net.apply({.satisfied = false});
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].first, i);
        EXPECT_FALSE(seen[i].second.online);
        EXPECT_FALSE(seen[i].second.unmetered);
    }
    EXPECT_EQ(onlineSpy.count(), 1);
    EXPECT_EQ(unmeteredSpy.count(), 1);

    // Observers hear only the flag that moved.
    net.apply({.satisfied = true, .expensive = true});
    // Online goes back to true while unmetered stays false, so only the first spy counts again.
    // The three listeners still run once more, 3 + 3 = 6.
    EXPECT_EQ(onlineSpy.count(), 2);
    EXPECT_EQ(unmeteredSpy.count(), 1);
    EXPECT_EQ(seen.size(), 6u);
}

TEST(Connectivity, SeparateReportsOfOneChangeAnnounceOnce) {
    Connectivity net;
    int calls = 0;
    net.onChange([&] { ++calls; });
    // Earlier reports stay in force: "metered wifi" sends nothing but the metered report and is
    // still online, as reachability was last reported as Online.
    const struct {
        const char *what;
        std::function<void()> reports;
        Flags flags;
        int calls;
    } steps[] = {
        {"wifi to cellular, three signals",
         [&] {
             net.reportReachability(R::Online);
             net.reportMedium(M::Cellular);
             net.reportMetered(true);
         },
         {true, false},
         1},
        {"lost", [&] { net.reportReachability(R::Disconnected); }, {false, false}, 2},
        {"a local network without internet is online",
         [&] {
             net.reportReachability(R::Local);
             net.reportMedium(M::WiFi);
             net.reportMetered(false);
         },
         {true, true},
         3},
        {"unknown counts as online", [&] { net.reportReachability(R::Unknown); }, {true, true}, 3},
        {"a blip that comes back inside the window",
         [&] {
             net.reportReachability(R::Disconnected);
             net.reportReachability(R::Online);
         },
         {true, true},
         3},
        {"metered wifi", [&] { net.reportMetered(true); }, {true, false}, 4},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        const int before = calls;
        s.reports();
        EXPECT_EQ(calls, before); // nothing until the window closes
        // Twice the window leaves the pending announcement time to go out, and closes the window
        // before the next row reports.
        testutil::spinFor(Connectivity::coalesceMs * 2);
        EXPECT_EQ(net.online(), s.flags.online);
        EXPECT_EQ(net.unmetered(), s.flags.unmetered);
        EXPECT_EQ(calls, s.calls);
    }
}

TEST(Connectivity, FollowsTheSystemOrSaysOnceThatItCannot) {
    // The switch is static, so it is set before the two objects are made and cleared at the end
    // for the tests that follow.
    Connectivity::setFollowSystem(true);
    // Emptied first so that the count further down covers just what these two objects write.
    Log::shared().clear();
    {
        Connectivity first;
        Connectivity second;
        testutil::spinFor(Connectivity::coalesceMs * 3);
        if (QNetworkInformation *info = QNetworkInformation::instance()) {
            EXPECT_EQ(first.online(), info->reachability() != R::Disconnected);
            EXPECT_EQ(second.online(), first.online());
        } else {
            EXPECT_TRUE(first.online());
            EXPECT_TRUE(first.unmetered());
            // Two objects were made, so a count of 1 shows that the message is written once and
            // not per object.
            QFile f(Log::shared().path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll().count("no network reachability backend"), 1);
        }
    }
    Connectivity::setFollowSystem(false);
}
