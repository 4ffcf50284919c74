// The car display as drawn: the window's view of the scene's templates over the fake server, offscreen.
// A drawn row's tap reaches its handler; the main states are written as shots for the eye. A QML warning
// or TypeError, from the first drawing to the window's end, fails the test.
#include "App/CarTileProvider.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlayerSource.h"
#include "System/CarAlertTemplate.h"
#include "System/CarRig.h"
#include "System/CarScene.h"
#include "System/FakePlayerForCar.h"
#include "System/PlaybackPlayerForCar.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/FakeStemServer.h"
#include "support/ManualDelays.h"
#include "support/QmlWarnings.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class CarWindowTest : public ::testing::Test {
protected:
    QmlWarnings warnings;
    CarRig rig{{FakePlex::music("1", 45, 1, 2)}};
    FakePlayerForCar player;
    ManualDelays delays;
    CarInterfaceController ic;
    std::unique_ptr<CarScene> scene;
    std::unique_ptr<QQuickView> view;
    std::function<void()> homeChanged;

    // The player the scene drives.
    virtual PlayerForCar *carPlayer() { return &player; }

    void SetUp() override {
        scene = std::make_unique<CarScene>(
            CarScene::Deps{.library = rig.library.get(),
                           .player = carPlayer(),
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
        EXPECT_EQ(warnings.take().join('\n').toStdString(), "");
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
    // The player holds one song, with a picture when `thumb` is not empty.
    QueueItem playOne(const QString &thumb) {
        QueueItem q;
        q.uid = 1;
        q.track.ratingKey = QStringLiteral("1");
        q.track.title = QStringLiteral("Song One");
        q.track.artist = QStringLiteral("The Lanterns");
        if (!thumb.isEmpty())
            q.track.thumb = thumb;
        player.items = {q};
        player.at = 0;
        player.changed();
        return q;
    }
    void tap(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

// The window over the program's own player, which tells the scene of every change before its command
// returns; a song of four stems from a fake stem server plays.
class CarWindowOverThePlayer : public CarWindowTest {
protected:
    QTemporaryDir tmp;
    FakeStemServer stemFake;
    std::unique_ptr<NowPlaying> now;
    std::unique_ptr<PlaybackPlayerForCar> real;

    PlayerForCar *carPlayer() override {
        NowPlaying::Options o;
        o.name = QStringLiteral("quavoracar");
        o.artDir = tmp.filePath(QStringLiteral("art-mpris"));
        now = std::make_unique<NowPlaying>(
            std::make_unique<PlayerSource>(rig.player.get(), rig.plex.get(), nullptr, rig.settings.get()),
            rig.settings.get(), o);
        real = std::make_unique<PlaybackPlayerForCar>(rig.player.get(), now.get(), rig.settings.get());
        return real.get();
    }
    void TearDown() override {
        CarWindowTest::TearDown();
        rig.player->stop();
    }
    // Waits for a frame drawn after now: the rows and buttons are laid out where a hand finds them.
    void drawn() {
        QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
        view->update();
        ASSERT_TRUE(swapped.wait(testutil::kHangMs));
    }
    // A press on the named control where it is drawn now.
    void press(const QString &name) {
        drawn();
        tap(find(name));
    }
    // A song whose four stems the stem server holds, as generated audio.
    Track fourStems() {
        const QString key = QStringLiteral("Artist/Album/Four");
        QJsonArray stems;
        double freq = 220;
        for (const QString name : {"vocals", "drums", "bass", "other"}) {
            const QString file = tones::sineFile(tmp.filePath(name + ".flac"), freq += 110, 2.0);
            stemFake.addFile(key + "/" + name + ".flac", file);
            stems.append(
                QJsonObject{{"name", name}, {"file", QString(name + ".flac")}, {"size", QFileInfo(file).size()}});
        }
        const QJsonArray index{QJsonObject{{"key", key}, {"source", QString(key + ".flac")}, {"stems", stems}}};
        stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson());
        rig.settings->setStemUrl(stemFake.address());
        rig.run([](StemServer *stems) -> QCoro::Task<bool> {
            co_await stems->refresh(true);
            co_return true;
        }(rig.stems.get()));
        Track t;
        t.ratingKey = QStringLiteral("901");
        t.title = QStringLiteral("Four Stems");
        t.artist = QStringLiteral("The Lanterns");
        t.durationMs = 2000;
        t.stemKey = key;
        return t;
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

// Home and away rebuild the tab bar while something is pushed over it: the new bar shows the tab that
// showed under it, by identity, not the tab now at its old place.
TEST_F(CarWindowTest, AHomeOrAwayTabBarUnderAPushedScreenKeepsItsTab) {
    const struct {
        const char *name;
        bool nowPlaying;
    } cases[] = {{"a pushed list", false}, {"the now-playing screen", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig.home = true;
        if (&c != &cases[0])
            scene->disconnectCar();
        connectAndLoad();
        showTab(1); // Albums, at home the second tab
        if (c.nowPlaying) {
            ic.push(&CarNowPlayingTemplate::shared(), true);
        } else {
            ASSERT_TRUE(testutil::spinUntil([&] { return find("carRow0") != nullptr; }));
            tap(find("carRow0"));
            ASSERT_TRUE(testutil::spinUntil([&] { return ic.depth() == 1 && scene->pending() == 0; }));
        }
        CarTemplate *homeRoot = ic.root();
        ASSERT_TRUE(homeChanged);
        rig.home = false; // away, Downloads comes first
        homeChanged();
        ASSERT_TRUE(testutil::spinUntil([&] { return ic.root() != homeRoot && scene->pending() == 0; }));
        EXPECT_EQ(ic.depth(), 0);
        QObject *shown = root()->property("shown").value<QObject *>();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->property("title").toString(), "Albums");
        EXPECT_EQ(root()->property("tab").toInt(), 2);
    }
}

// Without a picture the artwork is the grey tile with a note, not a black square.
TEST_F(CarWindowTest, NowPlayingWithoutAPictureShowsTheTile) {
    connectAndLoad();
    playOne({});
    ic.push(&CarNowPlayingTemplate::shared(), true);
    ASSERT_TRUE(testutil::spinUntil([&] { return find("carArtwork") != nullptr; }));
    QQuickItem *artwork = find("carArtwork");
    shot("now-playing-no-art");
    const QImage image = view->grabWindow();
    const qreal dpr = view->devicePixelRatio();
    // Inside the rounded corner, away from the note in the middle.
    const QPointF inside = artwork->mapToScene(QPointF(artwork->width() * 0.15, artwork->height() * 0.15));
    EXPECT_EQ(QColor(image.pixel((inside * dpr).toPoint())).name(), "#2c2c2e");
    // The note: lighter than the tile somewhere along the middle row.
    bool note = false;
    const QPointF middle = artwork->mapToScene(QPointF(0, artwork->height() / 2));
    for (int x = 0; x < int(artwork->width()) && !note; ++x)
        note = qGray(image.pixel((QPointF(middle.x() + x, middle.y()) * dpr).toPoint())) > 100;
    EXPECT_TRUE(note);
}

TEST_F(CarWindowTest, NowPlayingDrawsArtworkProgressAndTimes) {
    connectAndLoad();
    const QueueItem q = playOne(QStringLiteral("s1~/library/metadata/1/thumb/1"));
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

// Each now-playing button pressed through the window while a song of four stems plays: each command
// reaches the player, which rebuilds the buttons before it returns, and the window lives on.
TEST_F(CarWindowOverThePlayer, EveryButtonOfASongOfFourStems) {
    const Track song = fourStems();
    connectAndLoad();
    real->playTracks({song}, 0, false);
    ASSERT_TRUE(testutil::spinUntil([&] { return real->playsStems() && real->stemNames().size() == 4; }))
        << "the stems never opened";
    ic.push(&CarNowPlayingTemplate::shared(), true);
    ASSERT_TRUE(testutil::spinUntil([&] { return find("carButton3") != nullptr; }));
    PlaybackManager &pm = *rig.player;

    // Karaoke: the vocals go silent.
    const Mix full = pm.mix();
    press("carButton0");
    EXPECT_TRUE(real->vocalsSilent());
    EXPECT_EQ(CarNowPlayingTemplate::shared().buttons().value(0).image, "mic.slash.fill");

    // Next mix: the preset it named is the one applied, and the alert says so.
    const QString next = real->nextMixName();
    const Mix before = pm.mix();
    press("carButton1");
    EXPECT_NE(pm.mix(), before);
    auto *alert = qobject_cast<CarAlertTemplate *>(ic.presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titles(), QStringList{next});
    press("carAlertAction");
    EXPECT_EQ(ic.presented(), nullptr);

    // Shuffle and repeat turn on, and the drawn buttons show it.
    press("carButton2");
    EXPECT_TRUE(pm.shuffle());
    press("carButton3");
    EXPECT_NE(pm.repeatMode(), RepeatMode::Off);
    const QList<CarNowPlayingButton> b = CarNowPlayingTemplate::shared().buttons();
    ASSERT_EQ(b.size(), 4);
    EXPECT_TRUE(b[2].selected);
    EXPECT_TRUE(b[3].selected);
    drawn();
    for (const QString name : {"carButton2", "carButton3"}) {
        ASSERT_TRUE(find(name));
        EXPECT_TRUE(find(name)->property("highlighted").toBool()) << name.toStdString();
    }
    EXPECT_NE(pm.mix(), full);
}
