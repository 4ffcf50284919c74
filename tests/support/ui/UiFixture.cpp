/*
 * Assembles a whole App on in-process fakes, so that QML scenes and tests can put the screens into
 * known states without real servers, audio or downloads. The constructor fills an App::Services
 * with pointers and callbacks to objects the fixture owns, then builds the App from it. Later
 * calls change those same fakes and settings, and the App sees the change because its callbacks
 * read the fixture's fields when they run. attach() hands the fixture to QML as a singleton and
 * starts collecting Qt warnings. Calls that open sheets find the running window through overlays()
 * and leave their results in shared records such as runs_ and prompted_.
 */
#include "support/ui/UiFixture.h"
#include "Core/Http.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Playback/StemPlaylists.h"
#include "Playback/Stems.h"
#include "Plex/LocalArt.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexAccountService.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Plex/StationList.h"
#include "Plex/TaggedKey.h"
#include "Stems/StemServer.h"
#include "UI/Components/artwork/ArtworkItem.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/overlays/SheetActionModel.h"
#include "UI/Components/rows/AlbumGridModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Components/services/App.h"
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/FakePlexAccount.h"
#include "support/FakeStemServer.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QJsonValue>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoro/QCoroTimer>
#include <algorithm>

namespace {
// Qt's message handler is a plain function with no context argument, so it and the QML singleton
// factory reach the fixture through this pointer. It holds the fixture built last and is null when
// that one is gone.
UiFixture *g_fixture = nullptr;
QtMessageHandler g_previous = nullptr;
// Keeps onMessage from being installed twice. A second install would return onMessage itself as
// the previous handler, and forwarding to it would recurse without end.
bool g_installed = false;
}

UiFixture::UiFixture(const QString &settingsDir, QObject *parent) : QObject(parent) {
    // With no folder given, settings, caches and lists go to the fixture's own temporary folder. A
    // named folder lets a test hand the same stored files to another fixture.
    dir_ = settingsDir.isEmpty() ? temp_.path() : settingsDir;
    settings_ = std::make_unique<Settings>(dir_);
    App::Services s;
    // The App is given borrowed pointers here. The fixture owns what they point to, so the App
    // must not be used after the fixture is gone.
    s.settings = settings_.get();
    s.player = &player_;
    s.radio = &radio_;
    s.downloads = &downloads_;
    s.images = &images_;
    s.facts = &facts_;
    audio_.injectOutputs(QList<AudioPort>{{AudioPort::builtInSpeaker, QStringLiteral("Speakers"), "speakers"},
                                          {AudioPort::usbAudio, QStringLiteral("USB DAC"), "usb-dac"}});
    s.audio = &audio_;
    // The address doubles as the lookup key in images_: putArt() calls this same callback to file
    // its pictures, so the format may change here without breaking the match. For thumb /demo/s1
    // at 80 pixels it ends in /art/demo/s1?px=80. lists_ is checked because it is created further
    // down, after this callback is stored.
    s.artUrl = [this](const QString &thumb, int px) -> std::optional<QUrl> {
        // A chosen cover is the stem playlists' own file, as the program addresses it.
        if (LocalArt::isLocal(thumb))
            return lists_ ? LocalArt::url(thumb, lists_->artDirectory()) : std::nullopt;
        return QUrl(QStringLiteral("http://127.0.0.1:1/art%1?px=%2").arg(thumb).arg(px));
    };
    // Reads sources_ on each call instead of copying it, which lets setLibrary() and the scenes
    // change the answer while the App is running.
    s.hasSources = [this] { return sources_; };
    // The settings pages talk to fakes only: the account service always, servers when a scene asks.
    settings_->setStemUrl(QStringLiteral("http://127.0.0.1:9"));
    accountPeer_ = std::make_unique<FakePeer>();
    account_ = std::make_unique<FakePlexAccount>(*accountPeer_);
    // The override is static and not tied to this object, so it outlasts the fixture unless it is
    // undone. The destructor clears it with two empty strings.
    PlexAccountService::override(account_->base().toString(), account_->base().toString() + QStringLiteral("/auth"));
    http_ = std::make_unique<Http>(6, 30, dir_ + QStringLiteral("/http"));
    plex_ = std::make_unique<PlexClient>(http_.get(), settings_.get());
    stems_ = std::make_unique<StemServer>(http_.get(), settings_.get(), dir_);
    s.plex = plex_.get();
    s.stems = stems_.get();
    lists_ = std::make_unique<StemPlaylists>(dir_ + QStringLiteral("/lists"));
    covers_ = std::make_unique<ArtLoader>(dir_ + QStringLiteral("/art"));
    // The loader looks for covers in the folder the stem playlists write to, so lists_ has to
    // exist before this line. It is also the folder the artUrl callback resolves local covers
    // against.
    covers_->setCoversFolder(lists_->artDirectory());
    images_.files = covers_.get();
    s.stemPlaylists = lists_.get();
    s.cachedBytes = [] { return qint64(1'840'000'000); };
    s.eq = [] { return std::pair<bool, QString>{true, QStringLiteral("Warm Vinyl")}; };
    // Links are only noted down for openedUrls(); no browser starts during a test.
    s.openUrl = [this](const QUrl &url) { opened_ << url.toString(); };
    s.stemColor = [](const QString &name) { return Stems::color(name); };
    // The calls go through the fixture, so a scene may switch the library's mode after the App exists.
    s.library = library_.calls();
    // Comes after the outputs were injected into audio_, since the equaliser is built on that
    // object, and before eq_.get() is taken on the next line, which would otherwise be null.
    startEq();
    s.equaliser = eq_.get();
    s.clipboard = &clipboard_;
    // lyricsKind_ is read at the time of the request, so a scene can change it between two songs
    // and the next request follows.
    s.lyrics = [this](Track) { return lyricsFor(lyricsKind_); };
    // An invalid now_ means the real clock. Scenes that depend on the date, such as album
    // anniversaries, pin it with setNow().
    s.now = [this] { return now_.isValid() ? now_ : QDateTime::currentDateTime(); };
    app_ = std::make_unique<App>(std::move(s));
    // Has to follow the creation of app_, because filling the library calls putArt(), which asks
    // the App for its artwork addresses. It also sets sources_ to true, which is why the next line
    // puts it back to false.
    setLibrary(QStringLiteral("filled"));
    sources_ = false; // scenes and tests say whether a server is set up
    g_fixture = this;
}

UiFixture::~UiFixture() {
    // A newer fixture may have taken the pointer over already; clearing it without this test would
    // cut that one off from its warnings and from QML.
    if (g_fixture == this)
        g_fixture = nullptr;
    // Routes may reach the fake library, which goes before its peer: the peer stops answering first.
    if (plexPeer_)
        plexPeer_->stop();
    // Requests the library still holds end while the screens' models they answer to are whole.
    library_.letGo();
    // Ends the hour-long sleep that lyricsFor() uses for its "wait" kind, so that coroutine
    // returns now and does not linger past the fixture.
    waits_.cancel();
    PlexAccountService::override({}, {});
}

QStringList UiFixture::openedUrls() const { return opened_; }

// Writes a known equaliser file and only then builds the controller on that folder, so the demo
// profiles are in place from the start. The default profile, "speaker", has ten band gains and
// three filters, one of them on the right channel only; the eq getters below report on whichever
// profile is active.
void UiFixture::startEq() {
    static const char demo[] = R"({"enabled":true,"automatic":true,"defaultId":"speaker","antiClip":true,"profiles":[
      {"id":"flat","name":"Flat","gains":[0,0,0,0,0,0,0,0,0,0],"devices":[],"filters":[],"preamp":0},
      {"id":"speaker","name":"Small Speaker Tune","gains":[5.5,4.5,3.5,2.5,1.5,0,-1.5,-2.5,-3.5,-4],"devices":[],
       "filters":[{"id":"f1","type":"Peak","freq":1000,"gain":3,"q":1.41,"slope":12,"channel":"Both","on":true},
                  {"id":"f2","type":"LowShelf","freq":105,"gain":-4,"q":0.71,"slope":12,"channel":"Both","on":true},
                  {"id":"f3","type":"Peak","freq":6000,"gain":-5,"q":2,"slope":12,"channel":"Right","on":true}],
       "preamp":-1.5}]})";
    QFile f(eqDir_.filePath(QStringLiteral("eq.json")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(demo);
    f.close();
    eq_ = std::make_unique<EqController>(eqDir_.path(), &audio_);
}

void UiFixture::setEqEnabled(bool on) { eq_->setEnabled(on); }

// Gives 0.0 when no profile is active, the same value a flat band has, so a test that must tell
// the two apart should look at eqFilterCount() or use a band with a known gain.
double UiFixture::eqGain(int band) const { return eq_->active() ? double(eq_->active()->gains.value(band)) : 0.0; }

int UiFixture::eqFilterCount() const { return eq_->active() ? int(eq_->active()->filters.size()) : 0; }

// Returns -1 when no profile is active or i is past the last filter. Callers count i from zero up.
// In the demo profile, 0 gives 1000, 1 gives 105, 2 gives 6000 and 3 gives -1.
double UiFixture::eqFilterFreq(int i) const {
    return eq_->active() && i < eq_->active()->filters.size() ? double(eq_->active()->filters[i].freq) : -1.0;
}

// The -1 for "no such filter" is also a possible gain, so compare i with eqFilterCount() first
// where it matters. The demo filters have 3, -4 and -5, which do not clash with it.
double UiFixture::eqFilterGain(int i) const {
    return eq_->active() && i < eq_->active()->filters.size() ? double(eq_->active()->filters[i].gain) : -1.0;
}

bool UiFixture::eqSavePending() const { return eq_->savePending(); }

// Waits for outstanding writes before reading the counter, so a test gets a settled number. Use
// eqSavePending() to look at a save without waiting for it.
int UiFixture::eqWrites() {
    eq_->waitForWrites();
    return eq_->writes();
}

// Puts servers and settings into one of three named states: "filled", "servers" or "offline".
// Another name changes nothing, and nothing is reset between calls, so settings made by an earlier
// scene stay in force.
void UiFixture::settingsScene(const QString &state) {
    const auto record = [](const QString &id, MediaServer::Kind kind, const QString &name, const QString &url,
                           const QString &token, const QStringList &sections, const QString &titles) {
        MediaServer s;
        s.id = id;
        s.kind = kind;
        s.name = name;
        s.url = url;
        s.token = token;
        s.sections = sections;
        s.sectionTitles = titles;
        return s;
    };
    if (state == QLatin1String("filled")) {
        plexPeer_ = std::make_unique<FakePeer>();
        FakePlex::Options o;
        // The fake offers two libraries but the record below selects only the first, so the scene
        // has both a chosen and an unchosen one.
        o.sections = {FakePlex::music(QStringLiteral("1"), 1, 1, 1), FakePlex::music(QStringLiteral("2"), 1, 1, 1)};
        o.sections[0].title = QStringLiteral("Rock");
        o.sections[1].title = QStringLiteral("Jazz & Blues");
        fakePlex_ = std::make_unique<FakePlex>(*plexPeer_, o);
        ServerList::setServers(
            *settings_, {record(QStringLiteral("s1"), MediaServer::Kind::plex, QStringLiteral("Den"),
                                fakePlex_->base().toString(), o.token, {QStringLiteral("1")}, QStringLiteral("Rock"))});
        stemFake_ = std::make_unique<FakeStemServer>();
        stemFake_->setTracks(1234);
        // Builds the index by hand as one JSON object, with a comma before each entry but the
        // first: A/B/0 with A/B/0.flac, then A/B/1 and so on up to A/B/1233. The number of entries
        // agrees with the 1234 given to setTracks().
        QByteArray index = "{\"tracks\":[";
        for (int n = 0; n < 1234; ++n)
            index += (n ? "," : "") + QStringLiteral("{\"key\":\"A/B/%1\",\"source\":\"A/B/%1.flac\"}").arg(n).toUtf8();
        stemFake_->setIndex(index + "]}");
        stemFake_->setFfmpeg(true);
        // The address is set before the refresh, so the refresh asks this fake and not the
        // placeholder address from the constructor.
        settings_->setStemUrl(stemFake_->address());
        stems_->refresh(true);
        settings_->setDownloadsWifiOnly(true);
        settings_->setLockedPreset(QStringLiteral("karaoke"));
        settings_->setCrossfadeSec(4);
    } else if (state == QLatin1String("servers")) {
        // These are records only, with no fake answering behind them. They cover the awkward cases
        // for a list: two sections joined in one title, a server with an empty name, and one with
        // markup in its name and an empty token.
        ServerList::setServers(
            *settings_, {record(QStringLiteral("s1"), MediaServer::Kind::plex, QStringLiteral("Den"),
                                QStringLiteral("http://10.0.0.2:32400"), QStringLiteral("t"),
                                {QStringLiteral("1"), QStringLiteral("2")}, QStringLiteral("Rock + Jazz & Blues")),
                         record(QStringLiteral("s2"), MediaServer::Kind::jellyfin, QString(),
                                QStringLiteral("http://10.0.0.3:8096"), QStringLiteral("t"), {}, QString()),
                         record(QStringLiteral("s3"), MediaServer::Kind::plex, QStringLiteral("Attic <b>NAS</b>"),
                                QStringLiteral("http://10.0.0.4:32400"), QString(), {}, QString())});
    } else if (state == QLatin1String("offline")) {
        // The stem server is running here; what differs is the token, since the fake expects one
        // and the settings hold another. The address is stored with a trailing slash, so the scene
        // also covers joining paths to such an address.
        stemFake_ = std::make_unique<FakeStemServer>();
        stemFake_->setToken("right-token");
        settings_->setStemUrl(stemFake_->address() + QStringLiteral("/"));
        settings_->setStemToken(QStringLiteral("wrong-token"));
        stems_->refresh(true);
    }
}

// Starts a fake server with one music library, adds the named playlists and makes it the only
// configured server. A positive delayMs slows down the answers to playlist changes, which gives a
// test time to look at the state in between.
void UiFixture::servePlex(const QStringList &playlists, int delayMs) {
    plexPeer_ = std::make_unique<FakePeer>();
    FakePlex::Options o;
    o.sections = {FakePlex::music(QStringLiteral("1"), 2, 2, 4)};
    fakePlex_ = std::make_unique<FakePlex>(*plexPeer_, o);
    const QStringList songs = fakePlex_->trackKeys(QStringLiteral("1"));
    // The playlist at position i gets the first i songs, so their lengths tell them apart: three
    // names give playlists of 0, 1 and 2 songs. mid() stops at the end of the list if there are
    // more names than songs.
    for (int i = 0; i < playlists.size(); ++i)
        fakePlex_->addPlaylist(playlists[i], songs.mid(0, i));
    // Lets the fake work out its normal answer and only adds the delay, so a slow change still
    // takes effect. The route holds a bare pointer to the fake, which is one reason the destructor
    // stops the peer before anything else goes.
    if (delayMs > 0)
        plexPeer_->route("PUT", QStringLiteral("/playlists/*"),
                         [fake = fakePlex_.get(), delayMs](const FakeRequest &r) {
                             FakeResponse answer = fake->answer(r);
                             answer.delayMs = delayMs;
                             return answer;
                         });
    MediaServer server;
    server.id = QStringLiteral("s1");
    server.kind = MediaServer::Kind::plex;
    server.name = QStringLiteral("Home");
    server.url = plexPeer_->base().toString() + u'/';
    server.token = o.token;
    server.sections = {QStringLiteral("1")};
    ServerList::setServers(*settings_, {server});
}

// The playlist title is part of each song key, as in stem:Mix-0 and stem:Mix-1, so playlists with
// different titles share no songs. Keys count from 0 while the visible titles count from 1.
void UiFixture::addStemPlaylist(const QString &title, int songs) {
    QList<Track> tracks;
    for (int i = 0; i < songs; ++i) {
        Track t;
        t.ratingKey = QStringLiteral("stem:%1-%2").arg(title).arg(i);
        t.title = QStringLiteral("Song %1").arg(i + 1);
        tracks << t;
    }
    lists_->create(title, tracks, {});
}

// Gives a stem playlist a drawn cover through the real storing path. An unknown title does
// nothing; if several playlists share the title, the last one is used, because the search runs to
// the end. Storing goes on after the return, and photosPending_ shows when it is done.
void UiFixture::setStemPhoto(const QString &title, const QColor &color) {
    std::optional<QString> id;
    for (const StemPlaylist &p : lists_->lists())
        if (p.title == title)
            id = p.id;
    if (!id)
        return;
    // A photo, not a flat fill: a sky fading down to the ground and a sun, so crops and scaling show.
    QImage photo(900, 700, QImage::Format_RGB32);
    QPainter paint(&photo);
    QLinearGradient sky(0, 0, 0, photo.height());
    sky.setColorAt(0, color.lighter(170));
    sky.setColorAt(0.62, color);
    // The two stops at 0.62 and 0.63 make the change from sky to ground almost a hard edge: on 700
    // rows it falls between about rows 434 and 441.
    sky.setColorAt(0.63, color.darker(260));
    sky.setColorAt(1, color.darker(400));
    paint.fillRect(photo.rect(), sky);
    paint.setPen(Qt::NoPen);
    paint.setBrush(QColor(255, 236, 170));
    paint.drawEllipse(QPointF(600, 300), 90, 90);
    // The painter must let go of the image before it is encoded, and it would otherwise hold on to
    // it until the function returns.
    paint.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    // Counted before the coroutine starts, so somebody waiting for zero cannot miss a store that
    // has just been asked for.
    ++photosPending_;
    // The values are passed as parameters and not captured: a coroutine copies its parameters into
    // its own frame, while captures live in the lambda object, which is gone after this statement
    // although the coroutine may still be suspended.
    [](UiFixture *self, StemPlaylists *lists, QString listId, QByteArray bytes) -> QCoro::Task<> {
        // The fixture may be destroyed while the picture is being stored. QPointer turns null in
        // that case, and the counter is then left alone.
        QPointer<UiFixture> alive(self);
        auto storing = lists->setPhotoArt(listId, bytes);
        co_await std::move(storing);
        if (alive)
            --alive->photosPending_;
    }(this, lists_.get(), *id, png);
}

// Opens the sheet with several songs. Songs come from the fake server as far as it has them, and
// made-up ones fill the rest: with two real songs and a count of 3, the third is s1~9002, "Song
// 3". All carry the server id s1, the id servePlex() and the "filled" settings scene register.
void UiFixture::showAddToPlaylistSongs(int count, const QString &title) {
    QList<Track> tracks;
    const QStringList keys = fakePlex_ ? fakePlex_->trackKeys(QStringLiteral("1")) : QStringList();
    for (int i = 0; i < count; ++i) {
        Track t;
        t.ratingKey = i < keys.size() ? tagged(keys[i], QStringLiteral("s1")) : QStringLiteral("s1~%1").arg(9000 + i);
        // An index below keys.size() also proves that fakePlex_ exists, since keys stays empty
        // without it.
        t.title = i < keys.size() ? fakePlex_->item(keys[i]).value(QStringLiteral("title")).toString()
                                  : QStringLiteral("Song %1").arg(i + 1);
        t.artist = i < keys.size() ? fakePlex_->item(keys[i]).value(QStringLiteral("grandparentTitle")).toString()
                                   : QStringLiteral("Artist");
        tracks << t;
    }
    if (auto *o = overlays())
        o->addToPlaylist(tracks, title, std::nullopt);
}

// Call this for each engine before it loads QML that imports the test module. The type
// registration and the message handler are set up once per process, and the import path is added
// per engine.
void UiFixture::attach(QQmlEngine *engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // A static initialiser runs once, so later engines reuse the registration. The factory reads
    // g_fixture when an engine first asks for the singleton, so that engine gets the fixture alive
    // at that moment and not the one that registered the type.
    static const int registered =
        qmlRegisterSingletonType<UiFixture>("QuavoraTest", 1, 0, "Fixture", [](QQmlEngine *, QJSEngine *) -> QObject * {
            // Without this the QML engine would take ownership of the singleton and delete it on
            // shutdown, although C++ code owns the fixture.
            QJSEngine::setObjectOwnership(g_fixture, QJSEngine::CppOwnership);
            return g_fixture; // the fixture of the engine being set up
        });
    Q_UNUSED(registered);
    if (!g_installed) {
        g_installed = true;
        g_previous = qInstallMessageHandler(&UiFixture::onMessage);
    }
}

// Collects warnings and anything more serious in warnings_, so a test can demand that a screen
// loads without them. Debug and info messages and lines starting with "FAIL!" are not collected.
// Whether collected or not, a message still goes on to the handler that was there before, which
// keeps the normal output.
void UiFixture::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (g_fixture && type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(QLatin1String("FAIL!"))) {
        g_fixture->warnings_ << text;
        emit g_fixture->warningsChanged();
    }
    if (g_previous)
        g_previous(type, context, text);
}

void UiFixture::clearWarnings() {
    warnings_.clear();
    emit warningsChanged();
}

// An empty muted or solo name adds no entry to the mix, and giving the same stem for both sets
// both flags on one entry. A source other than the exact text "Original" counts as stems.
void UiFixture::setSong(const QString &source, const QStringList &stems, const QString &muted, const QString &solo,
                        const QList<double> &levels) {
    Mix mix;
    if (!muted.isEmpty())
        mix[muted].muted = true;
    if (!solo.isEmpty())
        mix[solo].solo = true;
    if (levels.isEmpty()) {
        player_.setLevels({});
    } else {
        // The player calls this later, after the arguments are gone, so the list is captured by
        // value. Only as many values as both sides have are copied: three levels for four slots
        // leave the fourth slot as it was.
        player_.setLevels([levels](std::vector<float> &out) {
            for (size_t i = 0; i < out.size() && i < size_t(levels.size()); ++i)
                out[i] = float(levels[qsizetype(i)]);
            return true;
        });
    }
    player_.setStems(source == QLatin1String("Original") ? SourceKind::Original : SourceKind::Stems, stems, mix);
}

void UiFixture::setTabLayout(const QString &text) { settings_->setTabLayout(text); }

// A name that matches no theme or accent leaves that setting unchanged, so passing an empty string
// for one sets just the other.
void UiFixture::setTheme(const QString &theme, const QString &accent) {
    if (auto t = SettingEnums::fromRawValue<ThemeMode>(theme))
        settings_->setTheme(*t);
    if (auto a = SettingEnums::fromRawValue<Accent>(accent))
        settings_->setAccent(*a);
}

// The format follows from the suffix in the name, because save() is given no format of its own.
// The file lands in the fixture's folder next to the settings.
QUrl UiFixture::writePng(const QString &name) {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 60));
    const QString path = dir_ + QLatin1Char('/') + name;
    img.save(path);
    return QUrl::fromLocalFile(path);
}

QImage UiFixture::photo(int width, int height) const {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(60, 120, 200));
    return img;
}

// The content is plain text whatever the name says, so a name ending in .png gives a file that
// looks like a picture but cannot be decoded as one.
QUrl UiFixture::writeText(const QString &name) {
    const QString path = dir_ + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("just words\n");
    return QUrl::fromLocalFile(path);
}

// Searches the open windows for the first one with a root model. Before a window is loaded there
// is none and the result is null; the show calls below then do nothing, so a scene must have its
// window up before it uses them.
Overlays *UiFixture::overlays() const {
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (RootModel *root = RootModel::of(qobject_cast<QQuickWindow *>(w)))
            return root->overlays();
    return nullptr;
}

QStringList UiFixture::shownActions() const {
    QStringList titles;
    if (Overlays *o = overlays())
        for (const SheetAction &a : o->actions().items)
            titles << a.title;
    return titles;
}

// Opens an action sheet from titles alone. Choosing an entry raises runs_, the same counter
// showConfirm() and pickPhoto() use, so it tells how many callbacks ran but not which.
void UiFixture::showActions(const QString &title, const QStringList &titles) {
    QList<SheetAction> items;
    for (const QString &t : titles) {
        SheetAction a;
        a.title = t;
        // The red style is decided by the title: "Delete playlist" counts as destructive, "Remove"
        // or a lower-case "delete" does not.
        a.destructive = t.startsWith(QLatin1String("Delete"));
        a.run = [this] { ++runs_; };
        items << a;
    }
    if (Overlays *o = overlays())
        o->actions(title, items);
}

void UiFixture::showConfirm(const QString &title, const QString &button, bool destructive) {
    if (Overlays *o = overlays())
        o->confirm(title, QStringLiteral("This can't be undone."), button, destructive, [this] { ++runs_; });
}

void UiFixture::showPrompt(const QString &title, const QString &initial) {
    if (Overlays *o = overlays())
        o->prompt(title, std::nullopt, initial, QStringLiteral("Save"), QStringLiteral("Name"),
                  [this](const QString &text) { prompted_ << text; });
}

// Covers one overlay opening another: the entry's action runs showPrompt(), and the text entered
// there ends up in prompted_. The prompt title is captured by value because the action runs long
// after this call returns.
void UiFixture::showActionAskingName(const QString &entry, const QString &promptTitle) {
    SheetAction a;
    a.title = entry;
    a.run = [this, promptTitle] { showPrompt(promptTitle, QString()); };
    if (Overlays *o = overlays())
        o->actions(QString(), {a});
}

void UiFixture::pickPhoto() {
    if (Overlays *o = overlays())
        o->pickPhoto([this](const QByteArray &) { ++runs_; });
}

void UiFixture::showAddToPlaylist(const QString &title) {
    if (Overlays *o = overlays())
        o->addToPlaylist({Track{}}, title, std::nullopt);
}

// Sets how the artwork for one thumb behaves. "cached" makes it available at once, "load" makes it
// loadable, and another mode leaves the picture missing. The thumb must resolve to an address, as
// the result of the callback is used without a check.
void UiFixture::putArt(const QString &thumb, const QColor &color, const QString &mode, int delayMs) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(color);
    // A lighter square in one corner, so the crop and clip show in shots.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixelColor(x, y, color.lighter(160));
    // Each pixel size has its own address, so the picture is filed under every step up to the
    // maximum, and an item finds it whatever size it asks for. The image data is shared between
    // the entries, not copied.
    for (int px = ArtworkItem::step; px <= ArtworkItem::maxPixels; px += ArtworkItem::step) {
        const QUrl url = *app_->artUrl()(thumb, px);
        // Both tables are cleared first, so changing a thumb from "cached" to "load" does not
        // leave the old picture in memory to answer in its place.
        images_.memory.remove(url);
        images_.loadable.remove(url);
        if (mode == QLatin1String("cached"))
            images_.memory.insert(url, img);
        else if (mode == QLatin1String("load"))
            images_.loadable.insert(url, img);
        images_.delayMs.insert(url, delayMs);
    }
}

void UiFixture::setStemIndex(bool empty, const QStringList &withStems) {
    facts_.setIndex(empty, QSet<QString>(withStems.cbegin(), withStems.cend()));
}

// Text that is not in the table, such as an empty string, clears the song's state. That is how a
// scene takes a song out of the queue again.
void UiFixture::setStemState(const QString &key, const QString &state) {
    static const QHash<QString, StemState> states{{QStringLiteral("stemming"), StemState::stemming},
                                                  {QStringLiteral("queued"), StemState::queued},
                                                  {QStringLiteral("failed"), StemState::failed}};
    const auto it = states.constFind(state);
    facts_.setState(key, it == states.cend() ? std::nullopt : std::optional<StemState>(*it));
}

// A negative number means no progress at all, while 0 is a real value for something that has just
// begun.
void UiFixture::setProgress(const QString &key, double progress) {
    facts_.setProgress(key, progress < 0 ? std::nullopt : std::optional<float>(float(progress)));
}

// Fills a list with one song per row state and sets up the shared fakes to match, so it also
// changes the stem index, the stem states and the current song for other models. The titles say
// what each row should show.
TrackListModel *UiFixture::demoSongs(bool showArt) {
    struct Demo {
        const char *key, *title, *artist;
    };
    static const Demo demos[] = {
        {"s1", "Playing now", "The current song"},
        {"s2", "Has stems", "Nothing to show"},
        {"s3", "No stems yet", "Unmatched on the stem server"},
        {"s4", "Being separated", "The stem server's job"},
        {"s5", "Waiting its turn", "In the stem server's queue"},
        {"s6", "Separation failed", "The stem server gave up"},
        {"s7", "Downloading", "Forty per cent"},
        {"s8", "Downloaded", "Kept on this device"},
        {"s9", "A title long enough to run out of room in a narrow row & more", "An artist & friends"},
    };
    QList<TrackListModel::Entry> entries;
    QStringList withStems;
    int n = 0;
    for (const Demo &d : demos) {
        Track t;
        t.ratingKey = QString::fromLatin1(d.key);
        t.title = QString::fromUtf8(d.title);
        t.artist = QString::fromUtf8(d.artist);
        t.thumb = QStringLiteral("/demo/") + t.ratingKey;
        t.partFile = QStringLiteral("/music/") + t.ratingKey + QStringLiteral(".flac");
        putArt(*t.thumb, QColor::fromHsv((n * 40) % 360, 160, 200), QStringLiteral("cached"));
        // The row number is given only when there is no artwork. n still has to rise once per song
        // in both cases, here or two lines down, as the colours depend on it: the hue goes 0, 40,
        // 80 up to 320, so nine rows get nine colours.
        entries.append({t, showArt ? std::nullopt : std::optional<int>(++n), std::nullopt});
        if (showArt)
            ++n;
        // Songs s3 to s6 stay out of the index. s4 to s6 are given a state below, and s3 is left
        // with none, which makes it the plain "no stems" row.
        if (t.ratingKey != QLatin1String("s3") && t.ratingKey != QLatin1String("s4") &&
            t.ratingKey != QLatin1String("s5") && t.ratingKey != QLatin1String("s6"))
            withStems << t.ratingKey;
    }
    setStemIndex(false, withStems);
    setStemState(QStringLiteral("s4"), QStringLiteral("stemming"));
    setStemState(QStringLiteral("s5"), QStringLiteral("queued"));
    setStemState(QStringLiteral("s6"), QStringLiteral("failed"));
    setDone(QStringLiteral("s7"), true);
    setProgress(QStringLiteral("s7"), 0.4);
    setDone(QStringLiteral("s8"), true);
    player_.setCurrent(QStringLiteral("s1"), QStringLiteral("/demo/s1"));
    // The fixture is the parent, so the model stays valid for QML and is not collected by the
    // JavaScript engine. Each call makes a new one, and they live until the fixture goes.
    auto *m = new TrackListModel(&player_, &facts_, this);
    m->setShowArt(showArt);
    m->setEntries(entries);
    return m;
}

// Varies the cells by remainders so that the cases mix: a too-long title on every fourth, a year
// on even positions, no cover on every fifth, coverage on every third. Album 3, for example, has
// the long title, a cover and no year, and album 4 has a year but no cover.
AlbumGridModel *UiFixture::demoAlbums(int columns, int count) {
    QList<Album> albums;
    QHash<QString, Coverage> cov;
    for (int i = 0; i < count; ++i) {
        Album a;
        a.ratingKey = QStringLiteral("al%1").arg(i);
        a.title = i % 4 == 3 ? QStringLiteral("An album title far too long for its cell")
                             : QStringLiteral("Album %1").arg(i + 1);
        a.artist = QStringLiteral("Artist %1").arg(i % 3 + 1);
        if (i % 2 == 0)
            a.year = 1990 + i;
        if (i % 5 != 4) {
            a.thumb = QStringLiteral("/demo/al%1").arg(i);
            putArt(*a.thumb, QColor::fromHsv((i * 53) % 360, 150, 190), QStringLiteral("cached"));
        }
        if (i % 3 == 0)
            cov.insert(a.ratingKey, Coverage{12, i % 2 ? 0 : 5});
        albums << a;
    }
    facts_.setCoverage(true, cov);
    auto *m = new AlbumGridModel(&facts_, this);
    m->setColumns(columns);
    m->setShowArtist(true);
    m->setAlbums(albums);
    return m;
}

// Builds the action list by itself, without a sheet or a window, for tests of the model or of a
// component on its own.
QObject *UiFixture::actionsModel(const QStringList &titles) {
    QList<SheetAction> items;
    for (const QString &t : titles) {
        SheetAction a;
        a.title = t;
        a.run = [this] { ++runs_; };
        items << a;
    }
    return new SheetActionModel(items, this);
}

// Fills the queue with readable songs and makes the one at index current. Titles repeat after
// twelve with a number added, so position 12 is "Northern Lights 2" and position 24 "Northern
// Lights 3".
void UiFixture::setQueue(int count, int index) {
    static const char *const names[][2] = {
        {"Northern Lights", "Aurora Vale"}, {"Paper Boats", "The Lanterns"}, {"Glass Harbour", "Mira Sol"},
        {"Slow Motion", "Cedar & Rye"},     {"Heatwave", "Kid Meridian"},    {"Low Tide", "Aurora Vale"},
        {"Satellites", "The Lanterns"},     {"Golden Hour", "Juno Park"},    {"Ribbons", "Mira Sol"},
        {"Night Drive", "Kid Meridian"},    {"Wildflower", "Cedar & Rye"},   {"Afterglow", "Juno Park"},
    };
    QList<QueueItem> q = FakePlayer::items(count);
    for (int i = 0; i < q.size(); ++i) {
        q[i].track.title =
            QString::fromUtf8(names[i % 12][0]) + (i >= 12 ? QStringLiteral(" %1").arg(i / 12 + 1) : QString());
        q[i].track.artist = QString::fromUtf8(names[i % 12][1]);
        // Named after the item's uid and not its position, so the picture goes along when an item
        // is moved in the queue.
        q[i].track.thumb = QStringLiteral("q%1").arg(q[i].uid);
    }
    player_.setQueue(q, index);
    // An index outside the queue, such as -1, leaves the player's title and artist as they were.
    if (index >= 0 && index < q.size())
        player_.setTrack(q[index].track.title, q[index].track.artist, {});
}

// Answers the App's request for lyrics according to kind; an unknown kind means there are none.
// kind is taken by value because a coroutine that suspends keeps its own copy, where a reference
// might point to something already gone.
QCoro::Task<std::optional<Lyrics>> UiFixture::lyricsFor(QString kind) {
    if (kind == QStringLiteral("wait")) {
        try {
            // Keeps the screen in its loading state. The destructor's cancel ends the sleep with a
            // CancelledError, which is caught so that the request finishes quietly with no lyrics.
            co_await waits_.sleep(std::chrono::hours(1)); // ends with the fixture
        } catch (const CancelledError &) {
        }
        co_return std::nullopt;
    }
    Lyrics l;
    if (kind == QStringLiteral("synced")) {
        l.synced = true;
        const char *const lines[] = {"Under the northern lights",   "We drove until the morning", "",
                                     "Every road was leading home", "And the radio kept singing", "Hold on, hold on",
                                     "We are almost there"};
        // Lines start at 8 seconds and follow 4 seconds apart, so a test can pick a position: the
        // blank third line is at 16000 and the last at 32000. The gap before the first line is a
        // time at which no line has begun.
        qint64 ms = 8000;
        for (const char *t : lines) {
            l.lines << LyricLine{ms, QString::fromUtf8(t)};
            ms += 4000;
        }
    } else if (kind == QStringLiteral("plain")) {
        for (const char *t : {"Under the northern lights", "We drove until the morning", "",
                              "Every road was leading home", "And the radio kept singing"})
            l.lines << LyricLine{0, QString::fromUtf8(t)};
    } else if (kind == QStringLiteral("instrumental")) {
        l.instrumental = true;
    } else {
        co_return std::nullopt;
    }
    co_return l;
}

// Updates only what the map names. For most values the player's current one serves as the default,
// so a map with just "speed" passes the old buffering, shuffle and repeat values back unchanged.
void UiFixture::setNowPlaying(const QVariantMap &v) {
    FakePlayer &p = player_;
    p.setTrack(v.value(QStringLiteral("title"), p.title()).toString(),
               v.value(QStringLiteral("artist"), p.artist()).toString(),
               v.value(QStringLiteral("artistKey"), p.artistKey()).toString());
    p.setTransport(v.value(QStringLiteral("buffering"), p.buffering()).toBool(),
                   v.value(QStringLiteral("shuffle"), p.shuffle()).toBool(),
                   v.value(QStringLiteral("repeat"), p.repeatMode()).toInt(),
                   v.value(QStringLiteral("speed"), p.speed()).toDouble());
    p.setMasterValue(v.value(QStringLiteral("master"), p.master()).toDouble());
    p.setDurationValue(v.value(QStringLiteral("durationMs"), p.durationMs()).toLongLong());
    // Position, bars, play state and karaoke are not written back when absent, unlike the values
    // above: their setters are called only if the key is there.
    if (v.contains(QStringLiteral("positionMs")))
        p.setPosition(v.value(QStringLiteral("positionMs")).toLongLong());
    p.setBadge(v.value(QStringLiteral("badge"), p.badge()).toString());
    p.setRoute(v.value(QStringLiteral("routeSymbol"), p.routeSymbol()).toString(),
               v.value(QStringLiteral("routeText"), p.routeText()).toString());
    if (v.contains(QStringLiteral("bars"))) {
        QList<float> bars;
        for (const QVariant &b : v.value(QStringLiteral("bars")).toList())
            bars << b.toFloat();
        p.setBars(bars);
    }
    if (v.contains(QStringLiteral("playing")))
        p.setPlayWhenReady(v.value(QStringLiteral("playing")).toBool());
    if (v.contains(QStringLiteral("karaoke")))
        p.setKaraokeState(v.value(QStringLiteral("karaoke")).toBool());
}

// Records the name of an item each time its x, y, width or height changes, to show that a screen
// keeps still. It goes down through the children present now; children added later are not
// watched. Moving an item in both directions adds two entries, and watching it twice doubles them.
void UiFixture::watchGeometry(QQuickItem *item) {
    if (!item)
        return;
    for (auto signal :
         {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
        connect(item, signal, this, [this, item] {
            // Falls back to the class name for unnamed items, so an entry can still be traced to a
            // kind of component.
            geometryChanged_ << (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                              : item->objectName());
        });
    for (QQuickItem *child : item->childItems())
        watchGeometry(child);
}

namespace {
// Names made of syllables, spread over the alphabet, with a few that file under "#" or drop "The ".
QString demoName(int i, int salt) {
    // Position 0 with salt 0 gives "Alndra" and position 1 gives "Harello". Steps of 7 through 26
    // heads reach each head once in 26 names, which spreads them over the alphabet, and a pair of
    // head and tail comes back after 104. The salt keeps artists, albums, songs and playlists from
    // lining up. Both arguments must be zero or more.
    static const char *const heads[] = {"Al", "Bo", "Ca", "Da", "El", "Fe", "Gi", "Ha", "Io", "Ju", "Ka", "Lu", "Mo",
                                        "Ne", "Or", "Pa", "Qu", "Ri", "Sa", "Te", "Ul", "Ve", "Wi", "Xa", "Yo", "Za"};
    static const char *const tails[] = {"ndra", "rello", "vik", "mira", "stone", "lune", "tari", "berg"};
    return QString::fromLatin1(heads[(i * 7 + salt) % 26]) + QString::fromLatin1(tails[(i + salt) % 8]);
}
} // namespace

// Switches the fake library to one state: "loading", "error", "none" or "filled". Another name
// gives a library that is set up but empty. The old content and failure are cleared first, so
// states do not mix, and sources_ changes along with it.
void UiFixture::setLibrary(const QString &mode) {
    library_.hold = false;
    library_.neverAnswer = mode == QLatin1String("loading");
    library_.failure = mode == QLatin1String("error") ? QStringLiteral("The server did not answer in time") : QString();
    library_.songs.clear();
    library_.albums.clear();
    library_.artists.clear();
    library_.recent.clear();
    library_.newest.clear();
    library_.playlists.clear();
    library_.libraryKey = mode == QLatin1String("none") ? QString() : QStringLiteral("s1@http://127.0.0.1/1");
    // With no server there is no library key either, and the failure text is what a request gets.
    // Returning here keeps sources_ from being set to true below.
    if (mode == QLatin1String("none")) {
        sources_ = false;
        library_.failure = QStringLiteral("Not signed in to a music server");
        return;
    }
    sources_ = true;
    if (mode != QLatin1String("filled"))
        return;
    // "Jazz" and "jazz" differ only in case, which gives the genre screen a pair to deal with.
    static const char *const genres[] = {"Jazz", "Ambient", "Rock", "jazz", "Folk", "Electronic", "Soul"};
    for (int i = 0; i < 48; ++i) {
        Artist a;
        a.ratingKey = QStringLiteral("ar%1").arg(i);
        a.title = i == 3   ? QStringLiteral("The Velvet Lanterns")
                  : i == 5 ? QStringLiteral("4 Corners")
                           : demoName(i, 0);
        a.sortTitle = i == 3 ? QStringLiteral("Velvet Lanterns") : a.title;
        a.thumb = QStringLiteral("/demo/artist/%1").arg(i);
        putArt(*a.thumb, QColor::fromHsv((i * 37) % 360, 120, 190), QStringLiteral("cached"));
        library_.artists << a;
    }
    // Sorted before the albums are made, because they choose artists by place in this list. "4
    // Corners" comes first, as a digit sorts before letters, so it is the artist with five albums:
    // 0, 6, 12, 18 and 24.
    std::sort(library_.artists.begin(), library_.artists.end(), [](const Artist &x, const Artist &y) {
        return x.sortTitle.compare(y.sortTitle, Qt::CaseInsensitive) < 0;
    });
    for (int i = 0; i < 30; ++i) {
        Album al;
        al.ratingKey = QStringLiteral("dal%1").arg(i);
        al.title = demoName(i, 3) + (i % 5 == 4 ? QStringLiteral(" and the Long Road Home") : QString());
        // Every sixth album is by the first artist, one of them without a year.
        const Artist &by = library_.artists.at(i % 6 == 0 ? 0 : i % library_.artists.size());
        al.artist = by.title;
        al.artistKey = by.ratingKey;
        if (i != 18)
            al.year = 1970 + i;
        al.genre = i % 9 == 8 ? QString() : QString::fromLatin1(genres[i % 7]);
        al.thumb = QStringLiteral("/demo/album/%1").arg(i);
        putArt(*al.thumb, QColor::fromHsv((i * 53) % 360, 150, 200), QStringLiteral("cached"));
        // Anniversaries: three on 13 December, three each on the 11th and the 15th, the rest spread
        // over the year away from mid-June.
        const int month = i % 10 < 3 ? 12 : 1 + i % 12;
        // Album 10 comes out as 13 December 1980 and album 7 as 22 August 1977. The computed days
        // stay between 1 and 28, so the date is valid in any month. Album 18 has a release date
        // although it has no year.
        const int day = i % 10 == 0 ? 13 : i % 10 == 1 ? 15 : i % 10 == 2 ? 11 : 1 + (i * 7) % 28;
        al.released = QDate(1970 + i, month, day).toString(Qt::ISODate);
        library_.albums << al;
    }
    library_.recent = library_.albums.mid(0, recentPlays_);
    for (int i = 0; i < 240; ++i) {
        const Album &al = library_.albums.at(i % library_.albums.size());
        Track t;
        t.ratingKey = QStringLiteral("dt%1").arg(i);
        // There are 30 albums and 30 divides by 6, so the suffix falls on whole albums: all songs
        // of albums 0, 6, 12, 18 and 24 are "(Live)".
        t.title = demoName(i, 5) + (i % 6 == 0 ? QStringLiteral(" (Live)") : QString());
        t.artist = al.artist;
        t.album = al.title;
        t.albumKey = al.ratingKey;
        t.artistKey = al.artistKey;
        // Each album has 8 songs; the first one is a double album with a guest on its second disc.
        const int nth = i / int(library_.albums.size());
        if (i % library_.albums.size() == 0) {
            t.disc = 1 + nth / 4;
            t.index = 1 + nth % 4;
            if (nth == 5)
                t.artist = QStringLiteral("Mira Vale");
        } else {
            t.index = 1 + nth;
        }
        t.thumb = al.thumb;
        t.durationMs = 180000 + i * 1000;
        library_.songs << t;
    }
    library_.newest = library_.songs.mid(0, 40);
    library_.playlists.clear();
    for (int i = 0; i < 6; ++i) {
        Playlist p;
        p.ratingKey = QStringLiteral("dpl%1").arg(i);
        p.title = demoName(i, 11) + QStringLiteral(" Mix");
        p.trackCount = 8 + i * 5;
        p.smart = i == 2;
        p.thumb = QStringLiteral("/demo/playlist/%1").arg(i);
        putArt(*p.thumb, QColor::fromHsv((i * 71) % 360, 110, 180), QStringLiteral("cached"));
        library_.playlists << p;
    }
}

// Text that is not an ISO date gives an invalid time, which puts the App back on the real clock.
void UiFixture::setNow(const QString &iso) { now_ = QDateTime::fromString(iso, Qt::ISODate); }

// The count is kept for the next setLibrary("filled") and also applied at once if albums are
// there. A count above the number of albums gives all of them.
void UiFixture::setRecentPlays(int count) {
    recentPlays_ = count;
    if (!library_.albums.isEmpty())
        library_.recent = library_.albums.mid(0, count);
}

// Replaces the downloads with one prepared state; an unknown mode leaves them empty. "rings" takes
// titles and covers from the library, so it needs a filled one, while single songs fall back to
// made-up tracks when the library is empty.
void UiFixture::setDownloads(const QString &mode) {
    FakeDownloads &d = downloads_;
    d.recs.clear();
    d.grps.clear();
    d.prog.clear();
    d.pinned = 0;
    const auto song = [&](int i, bool done, std::optional<QString> error = std::nullopt, qint64 added = 0,
                          bool stems = false) {
        const Track &t = library_.songs.isEmpty() ? FakeDownloads::track(QString::number(i))
                                                  : library_.songs.at(i % library_.songs.size());
        DownloadRecord r;
        r.track = t;
        r.done = done;
        r.error = std::move(error);
        // An added time of 0 stands for "not given" and becomes a time that rises with i, so songs
        // without one still have a fixed order.
        r.added = added ? added : 1'700'000'000'000 + i * 1000;
        r.stems = stems;
        d.recs.insert(t.ratingKey, r);
        return t.ratingKey;
    };
    if (mode == QLatin1String("rings")) {
        // Makes a group together with its songs, split in order into finished, failed and waiting.
        // The playlist below, with 8 songs, 5 done and 1 failed, has songs 20 to 24 finished, 25
        // failed, and 26 and 27 waiting.
        const auto group = [&](DownloadGroup::Kind kind, int at, const QString &title, const QString &subtitle,
                               int first, int count, int done, int failed, qint64 added, const QString &thumb) {
            QStringList keys;
            for (int i = 0; i < count; ++i)
                keys << song(first + i, i < done,
                             i >= done && i < done + failed ? std::optional<QString>(QStringLiteral("Server error"))
                                                            : std::nullopt);
            DownloadGroup g;
            g.kind = kind;
            g.key = QStringLiteral("g%1").arg(at);
            g.title = title;
            g.subtitle = subtitle;
            g.thumb = thumb;
            g.trackKeys = keys;
            g.added = added;
            d.grps.insert(g.id(), g);
            return keys;
        };
        const Album &a0 = library_.albums.at(0), &a1 = library_.albums.at(1), &a2 = library_.albums.at(2);
        // Songs 0 to 2 are finished, so the first two waiting ones, 3 and 4, get the partial
        // progress. The groups use separate song ranges because a record is stored by song key,
        // and an overlap would overwrite an earlier group's state.
        const QStringList ring =
            group(DownloadGroup::Kind::album, 0, a0.title, a0.artist, 0, 10, 3, 0, 5000, a0.thumb.value_or(QString()));
        d.prog.insert(ring.at(3), 0.6f);
        d.prog.insert(ring.at(4), 0.2f);
        group(DownloadGroup::Kind::album, 1, a1.title, a1.artist, 10, 6, 6, 0, 4000, a1.thumb.value_or(QString()));
        group(DownloadGroup::Kind::playlist, 2, library_.playlists.at(0).title, QStringLiteral("Playlist"), 20, 8, 5, 1,
              3000, library_.playlists.at(0).thumb.value_or(QString()));
        group(DownloadGroup::Kind::artist, 3, library_.artists.at(3).title, QStringLiteral("Artist"), 30, 1, 1, 0, 2000,
              library_.artists.at(3).thumb.value_or(QString()));
        group(DownloadGroup::Kind::album, 4, a2.title, a2.artist, 40, 4, 0, 0, 1000, a2.thumb.value_or(QString()));
        song(60, true);
        song(61, true, std::nullopt, 0, true);
        d.pinned = 1'260'000'000;
    } else if (mode == QLatin1String("loose")) {
        for (int i = 0; i < 5; ++i)
            song(70 + i, true);
        d.pinned = 42'000'000;
    } else if (mode == QLatin1String("queue")) {
        const QString a = song(80, false, std::nullopt, 1000);
        song(81, false, std::nullopt, 2000);
        const QString c = song(82, false, std::nullopt, 3000);
        // Covers both ends of the progress range: almost finished and just begun. Song 81 gets no
        // progress entry at all, which is not the same as 0.
        d.prog.insert(a, 0.999f);
        d.prog.insert(c, 0.0f);
        song(83, false, QStringLiteral("The server did not answer in time"), 500);
        song(84, true, std::nullopt, 4000, true);
        song(85, true, std::nullopt, 5000);
    }
    // Comes after the last change, so listeners see the finished state and not a half-filled one.
    d.announce();
    d.tick();
}

// Starts the peer on the first call and returns the same address afterwards, so a scene may ask
// for it repeatedly.
QString UiFixture::serveStream() {
    if (!stream_) {
        stream_ = std::make_unique<FakePeer>();
        stream_->route("GET", QStringLiteral("/live.mp3"), [](const FakeRequest &) {
            // A live stream: no end in sight, bounded here so the peer stops by itself.
            FakeResponse r;
            r.body = QByteArray(4096, '\xff');
            // 8 << 20 is 8 MiB, far more than the 4096-byte body.
            r.streamBytes = 8 << 20;
            r.noLength = true;
            return r.header("Content-Type", "audio/mpeg");
        });
    }
    return stream_->url(QStringLiteral("/live.mp3")).toString();
}

// Stores count stations and puts one on air. Names repeat after five, so the sixth is "Harbour FM"
// again, but the ids st-0, st-1 and so on stay distinct. An onAir outside the list, such as -1,
// means no station. The addresses use the reserved .invalid domain, which does not resolve.
void UiFixture::setStations(int count, int onAir, bool playing) {
    static const char *const names[] = {"Harbour FM", "Night Jazz Radio", "Coastline Classics", "Deep Focus",
                                        "Morning Folk"};
    QList<WebStation> list;
    for (int i = 0; i < count; ++i)
        list << WebStation{QStringLiteral("st-%1").arg(i), QString::fromLatin1(names[i % 5]),
                           QStringLiteral("https://stream.radio.invalid/%1/live.mp3").arg(i)};
    StationList::setStations(*settings_, list);
    radio_.set(onAir >= 0 && onAir < list.size() ? std::optional<WebStation>(list.at(onAir)) : std::nullopt, playing);
}

void UiFixture::store(const QString &key, const QVariant &value) {
    settings_->setValue(key, QJsonValue::fromVariant(value));
}

// Empties the shared log and fills it until about the given number of bytes is reached; zero only
// empties it. Every ninth entry, beginning with the first, is an error, so both levels appear.
void UiFixture::fillLog(int bytes) {
    Log &log = Log::shared();
    log.clear();
    qint64 written = 0;
    for (int n = 0; written < bytes; ++n) {
        const QString line =
            QStringLiteral("GET /library/sections/1/all?type=10&start=%1 -> 200 in %2 ms (page %3 of the library)")
                .arg(n * 200)
                .arg(40 + n % 37)
                .arg(n + 1);
        log.write(n % 9 == 0 ? Log::Level::error : Log::Level::info, QStringLiteral("Plex"), line);
        // Adds 30 to the length of each line as an allowance for what surrounds the text in the
        // log, so the total is an estimate and not an exact size.
        written += line.size() + 30;
    }
}
