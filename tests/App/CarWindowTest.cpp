// The car display as drawn: the window's view of the scene's templates over the fake server, offscreen.
// A drawn row's tap reaches its handler; the main states are written as shots for the eye.
#include "App/CarTileProvider.h"
#include "System/CarAlertTemplate.h"
#include "System/CarRig.h"
#include "System/CarScene.h"
#include "System/FakePlayerForCar.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/ManualDelays.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

class CarWindowTest : public ::testing::Test {
protected:
    CarRig rig{{FakePlex::music("1", 45, 1, 2)}};
    FakePlayerForCar player;
    ManualDelays delays;
    CarInterfaceController ic;
    std::unique_ptr<CarScene> scene;
    std::unique_ptr<QQuickView> view;
    std::function<void()> homeChanged;

    void SetUp() override {
        scene = std::make_unique<CarScene>(
            CarScene::Deps{.library = rig.library.get(),
                           .player = &player,
                           .reach = [this]() -> QCoro::Task<bool> { co_return rig.home; },
                           .lastHome = [this] { return rig.home; },
                           .onHomeChange = [this](std::function<void()> fn) { homeChanged = std::move(fn); },
                           .setCar = [](bool) {},
                           .limits = {},
                           .delays = &delays});
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->engine()->addImageProvider(QStringLiteral("cartile"), new CarTileProvider);
        view->setInitialProperties({{"controller", QVariant::fromValue<QObject *>(&ic)}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl(QStringLiteral("qrc:/Quavora/Car/CarView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->resize(800, 480);
        view->show();
    }
    void TearDown() override {
        EXPECT_TRUE(testutil::spinUntil([&] { return scene->pending() == 0; }));
        view.reset();
        scene.reset();
    }

    QQuickItem *root() { return view->rootObject(); }
    // Delegates are visual children only: walk the item tree.
    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *find(const QString &name) { return findIn(root(), name); }
    void showTab(int tab) { root()->setProperty("tab", tab); }
    void connectAndLoad() {
        scene->connectCar(&ic);
        ASSERT_TRUE(testutil::spinUntil([&] { return ic.root() != nullptr; }));
        ASSERT_TRUE(testutil::spinUntil([&] { return scene->pending() == 0; }));
    }
    // Writes the window as it is now to shots/car-<state>.png beside the build's other shots.
    void shot(const QString &state) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QTest::qWait(50); // let the scene graph draw the last change
        const QImage image = view->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString dir = QFileInfo(QStringLiteral(QUAVORA_PROGRAM)).dir().filePath(QStringLiteral("../../shots"));
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(QDir(dir).filePath("car-" + state + ".png")));
    }
    void tap(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

} // namespace

TEST_F(CarWindowTest, ADrawnRowsTapReachesItsHandler) {
    connectAndLoad();
    showTab(1); // Albums
    ASSERT_TRUE(testutil::spinUntil([&] { return find("carRow0") != nullptr; }));
    shot("tabs");
    tap(find("carRow0"));
    ASSERT_TRUE(testutil::spinUntil([&] { return ic.depth() == 1; }));
    ASSERT_TRUE(testutil::spinUntil([&] { return scene->pending() == 0; }));
    EXPECT_TRUE(find("carBack")->isVisible());
    // The album's second song (another place than the last tap, so no double click): a playable row plays.
    ASSERT_TRUE(testutil::spinUntil([&] { return find("carRow1") && find("carRow1")->isVisible(); }));
    tap(find("carRow1"));
    ASSERT_TRUE(testutil::spinUntil([&] { return player.calls.size() == 1; })) << player.calls.join('|').toStdString();
    EXPECT_EQ(player.calls.first(), "play 2 from 1");
    EXPECT_EQ(ic.top(), &CarNowPlayingTemplate::shared());
    tap(find("carBack"));
    EXPECT_EQ(ic.depth(), 1);
}

TEST_F(CarWindowTest, Shots) {
    connectAndLoad();
    showTab(2); // Artists: letter buckets
    shot("buckets");

    player.stemsOn = true;
    player.stems = {"vocals", "drums", "bass", "other"};
    for (int i = 0; i < 10; ++i) {
        QueueItem q;
        q.uid = i + 1;
        q.track.ratingKey = QString::number(i);
        q.track.title = QStringLiteral("Song number %1").arg(i + 1);
        q.track.artist = QStringLiteral("The Lanterns");
        player.items << q;
    }
    player.at = 3;
    player.shuffled = true;
    player.changed();
    player.isPlaying = true;
    player.changed();
    ic.push(&CarNowPlayingTemplate::shared(), true);
    shot("now-playing");
    // The transport around the player's buttons reaches the player.
    player.calls.clear();
    tap(find("carPlayPause"));
    tap(find("carNext"));
    tap(find("carPrevious"));
    EXPECT_EQ(player.calls, (QStringList{"pause", "next", "previous"}));
    CarNowPlayingTemplate::shared().tapUpNext();
    shot("up-next");
    player.report("That isn't available offline");
    ASSERT_TRUE(qobject_cast<CarAlertTemplate *>(ic.presented()));
    shot("alert");
    tap(find("carAlertAction"));
    EXPECT_EQ(ic.presented(), nullptr);

    // A failure text: no server to sign in to.
    scene->disconnectCar();
    ServerList::setServers(*rig.settings, {});
    connectAndLoad();
    showTab(0);
    shot("failure");
}

TEST_F(CarWindowTest, AHomeOrAwayTabBarKeepsTheTabThatShowed) {
    connectAndLoad();
    showTab(1); // Albums, at home the second tab
    auto shown = [&] { return root()->property("shown").value<QObject *>(); };
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->property("title").toString(), "Albums");
    CarTemplate *homeRoot = ic.root();
    ASSERT_TRUE(homeChanged);
    rig.home = false; // away, Downloads comes first
    homeChanged();
    ASSERT_TRUE(testutil::spinUntil([&] { return ic.root() != homeRoot && scene->pending() == 0; }, 60000));
    EXPECT_EQ(shown()->property("title").toString(), "Albums");
    EXPECT_EQ(root()->property("tab").toInt(), 2);
}

TEST_F(CarWindowTest, NowPlayingDrawsArtworkProgressAndTimes) {
    connectAndLoad();
    QueueItem q;
    q.uid = 1;
    q.track.ratingKey = QStringLiteral("1");
    q.track.title = QStringLiteral("Song One");
    q.track.artist = QStringLiteral("The Lanterns");
    q.track.thumb = QStringLiteral("s1~/library/metadata/1/thumb/1");
    player.items = {q};
    player.at = 0;
    player.duration = 200000;
    player.position = 50000;
    player.changed();
    ic.push(&CarNowPlayingTemplate::shared(), true);
    auto &np = CarNowPlayingTemplate::shared();
    EXPECT_EQ(np.songThumb(), *q.track.thumb);
    EXPECT_EQ(np.durationMs(), 200000);
    EXPECT_EQ(np.positionMs(), 50000);
    ASSERT_TRUE(testutil::spinUntil([&] { return find("carElapsed") != nullptr; }));
    EXPECT_TRUE(find("carArtwork"));
    EXPECT_EQ(find("carElapsed")->property("text").toString(), "0:50");
    EXPECT_EQ(find("carRemaining")->property("text").toString(), "-2:30");
    QQuickItem *fill = find("carProgressFill");
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->width() / fill->parentItem()->width(), 0.25, 0.01);
    // Playing: the times follow the player.
    player.position = 80000;
    player.isPlaying = true;
    player.changed();
    EXPECT_TRUE(testutil::spinUntil([&] { return find("carElapsed")->property("text").toString() == "1:20"; }, 60000));
    shot("now-playing-progress");
}
