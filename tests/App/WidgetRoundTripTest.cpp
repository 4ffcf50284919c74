// A widget button to the app and back, over the private session bus of the test run: the widget's
// intent reaches the app's action, the action's forced publish rewrites the group's file at once, and the
// widget's feed reloads and shows the new level.
#include "App/IntentService.h"
#include "App/MixRemote.h"
#include "App/MixTarget.h"
#include "App/WidgetBridge.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Shared/WidgetStore.h"
#include "Widgets/GroupFeed.h"
#include "Widgets/WidgetIntents.h"
#include "Widgets/WidgetViewModel.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using testutil::spinUntil;

namespace {

// A player with stems whose mix the actions change; its publish goes to a real bridge.
class StemsTarget : public MixTarget {
public:
    StemsTarget(WidgetBridge &bridge, Settings &settings) : bridge_(bridge), settings_(settings) {}
    Mix live;
    QStringList calls;

    bool stemsPlaying() const override { return true; }
    QStringList stemNames() const override { return {"vocals", "drums", "bass", "other"}; }
    Mix mix() const override { return live; }
    bool playWhenReady() const override { return true; }
    void toggleMute(const QString &stem) override {
        StemSetting s = live.value(stem);
        s.muted = !s.muted;
        live.insert(stem, s);
    }
    void setStemLevel(const QString &stem, float level) override {
        StemSetting s = live.value(stem);
        s.level = std::clamp(level, 0.f, 1.f);
        live.insert(stem, s);
    }
    void cycleMix() override { calls << "cycle"; }
    void play() override { calls << "play"; }
    void pause() override { calls << "pause"; }
    bool stationSet() const override { return false; }
    void radioToggle() override {}
    void publish(bool force) override { bridge_.publish(input(), settings_, force); }

    WidgetBridge::Input input() const {
        WidgetBridge::Input in;
        in.current = true;
        in.title = QStringLiteral("Harbour Lights");
        in.artist = QStringLiteral("The Tidewater");
        in.playing = true;
        in.stems = true;
        in.names = stemNames();
        in.mix = live;
        return in;
    }

private:
    WidgetBridge &bridge_;
    Settings &settings_;
};

int percentOf(WidgetViewModel &vm, const QString &stem) {
    WidgetStemModel *m = vm.stems();
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->data(m->index(i), WidgetStemModel::NameRole).toString() == stem)
            return m->data(m->index(i), WidgetStemModel::PercentRole).toInt();
    return -1;
}

} // namespace

TEST(WidgetRoundTrip, AButtonReachesTheAppAndTheWidgetRedraws) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("group");
    MemorySecretStore secrets;
    Settings settings(QDir(tmp.path()).filePath("prefs"), &secrets);
    WidgetBridge::Options o;
    o.dir = dir;
    o.timer = new QTimer; // never fired here: only forced publishes write
    WidgetBridge bridge(o);
    StemsTarget target(bridge, settings);

    IntentService service;
    ASSERT_EQ(service.claim(), IntentService::Claim::owned);
    QObject::connect(&service, &IntentService::actionRequested, [&](const MixAction &a) { MixRemote::run(a, target); });

    // The widget side: its own bus connection, as the widget program has.
    WidgetIntents intents(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "widget-roundtrip"));
    GroupFeed feed(dir);
    WidgetViewModel vm(WidgetViewModel::Kind::mixer, WidgetViewModel::Family::medium, false, &intents);
    QObject::connect(&feed, &GroupFeed::entryChanged, [&] { vm.setEntry(feed.entry()); });
    feed.reload();
    ASSERT_TRUE(spinUntil([&] { return feed.reloads() == 1; }));
    EXPECT_FALSE(vm.hasStems()); // nothing published yet

    vm.nudge("vocals", 1); // the plus under the vocals knob
    ASSERT_TRUE(spinUntil([&] { return percentOf(vm, "vocals") == 127; }));
    EXPECT_EQ(bridge.writes, 1);
    EXPECT_EQ(WidgetStore::load(dir).stems.value(0).percent, 127);
    const int reloads = feed.reloads();

    vm.nudge("vocals", 1);
    ASSERT_TRUE(spinUntil([&] { return percentOf(vm, "vocals") == 156; }));
    vm.mute("drums");
    ASSERT_TRUE(spinUntil([&] { return WidgetStore::load(dir).stems.value(1).muted; }));
    ASSERT_TRUE(
        spinUntil([&] { return vm.stems()->data(vm.stems()->index(1), WidgetStemModel::SilentRole).toBool(); }));
    EXPECT_EQ(feed.reloads(), reloads + 2); // two replaces, two reloads
    vm.cycle();
    vm.playPause();
    ASSERT_TRUE(spinUntil([&] { return target.calls.size() == 2; }));
    EXPECT_EQ(target.calls, (QStringList{"cycle", "pause"}));
    intents.waitIdle();
}
