/*
 * Joins the composition root to the QML window. The constructor wraps the services in ports and
 * closures and hands them to App as one bundle. The static configure() and prepare() ready an
 * engine, the second starting page compilation and font loading in the background; load() then
 * takes the compiled window, creates it and ties its scene phases to the root model. The first
 * frame with a ready root view ends the start and sets off work that was held back for it.
 */
#include "App/Shell.h"
#include "App/AppGraph.h"
#include "App/ArtLoaderImages.h"
#include "App/DownloadsAdapter.h"
#include "App/LibraryFactsAdapter.h"
#include "App/PlayerAdapter.h"
#include "App/RadioAdapter.h"
#include "App/RendererChoice.h"
#include "Cache/MediaCache.h"
#include "Core/Connectivity.h"
#include "Downloads/Downloads.h"
#include "EQ/EqController.h"
#include "EQ/OutputDevice.h"
#include "Engine/Ffmpeg.h"
#include "Platform/AudioSession.h"
#include "Playback/LyricsSource.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Playback/Stems.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Shared/SymbolMap.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/services/App.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <cstdio>

namespace {
constexpr auto windowUrl = "qrc:/Quavora/Shell/Main.qml";

// The first text the window lays out would otherwise read the font configuration and open the face
// files on the GUI thread; the font database may be used from any thread.
void warmFonts() {
    SymbolMap::loadFont();
    QFont font = QGuiApplication::font();
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold}) {
        font.setWeight(weight);
        // Asking for a metric makes Qt resolve the font and open its face, once for each weight;
        // the value itself is not needed.
        QFontMetricsF(font).height();
    }
}
} // namespace

// App receives raw pointers to the ports held here. Members are destroyed in reverse order of
// declaration, so app_, declared after the ports in the header, goes before them; keep that order
// when adding a port.
Shell::Shell(AppGraph &graph, QObject *parent)
    : QObject(parent), graph_(graph),
      player_(std::make_unique<PlayerAdapter>(*graph.playback, *graph.eq, *graph.stems, *graph.settings)),
      images_(std::make_unique<ArtLoaderImages>(ArtLoader::shared())),
      facts_(std::make_unique<LibraryFactsAdapter>(graph.stems, graph.downloads, graph.coverage)), lifecycle_(&graph) {
    App::Services s;
    s.settings = graph.settings;
    s.player = player_.get();
    radio_ = std::make_unique<RadioAdapter>(graph.radio.get());
    s.radio = radio_.get();
    downloads_ = std::make_unique<DownloadsAdapter>(graph.downloads.get(), graph.cache.get());
    s.downloads = downloads_.get();
    s.images = images_.get();
    s.facts = facts_.get();
    // The closures below copy plain service pointers and not the graph, so the services must
    // outlive app_ and whatever still holds one of its closures.
    PlexClient *plex = graph.plex;
    s.artUrl = [plex](const QString &thumb, int px) { return plex->artUrl(thumb, px); };
    s.hasSources = [plex] { return !plex->all().isEmpty(); };
    s.audio = &AudioSession::shared();
    s.builtInOutput = [](const AudioPort &p) { return OutputDevice::kindOf(p.portType) == DeviceKind::speaker; };
    s.plex = plex;
    s.stems = graph.stems;
    s.stemPlaylists = graph.stemPlaylists;
    MediaCache *cache = graph.cache;
    s.cache = cache;
    s.playback = graph.playback;
    // Asked on each call and not stored, so the screen gets the usage of that moment.
    s.cachedBytes = [cache] { return cache->usage().cachedBytes; };
    EqController *eq = graph.eq;
    // The pair is whether the equaliser is on and the active entry's name; the name is empty when
    // nothing is active, whatever the first value says.
    s.eq = [eq] {
        return std::pair<bool, QString>{eq->state().enabled, eq->active() ? eq->active()->name : QString()};
    };
    s.equaliser = eq;
    PlaybackManager *playback = graph.playback;
    s.crossfadeChanged = [playback] { playback->crossfadeChanged(); };
    s.setKaraokeSoftDb = [playback](int db) { playback->setKaraokeSoftDb(db, false); };
    s.stemColor = [](const QString &name) { return Stems::color(name); };
    s.lyrics = [](Track track) { return LyricsSource::shared().lyricsOrUnreachable(std::move(track)); };
    // A reference into s, so these calls travel with it when the bundle is moved into App.
    LibraryCalls &lib = s.library;
    lib.tracksPage = [plex](qint64 start, int size, QString sort) { return plex->tracksPage(start, size, sort); };
    lib.randomTracks = [plex](int count) { return plex->randomTracks(count); };
    lib.albums = [plex](QString sort) { return plex->albums(sort); };
    lib.artists = [plex](QString sort) { return plex->artists(sort); };
    lib.genreAlbums = [plex](std::optional<QString> genre) { return plex->genreAlbums(std::move(genre)); };
    lib.album = [plex](QString key) { return plex->album(key); };
    lib.albumTracks = [plex](QString key) { return plex->albumTracks(key); };
    lib.artistAlbums = [plex](QString key) { return plex->artistAlbums(key); };
    lib.artistTracks = [plex](QString key) { return plex->artistTracks(key); };
    lib.search = [plex](QString text) { return plex->search(std::move(text)); };
    lib.playlists = [plex](QString sort) { return plex->playlists(std::move(sort)); };
    lib.playlistTracks = [plex](QString key) { return plex->playlistTracks(std::move(key)); };
    lib.route = [plex](QString key) { return plex->route(key); };
    // Passes no mixes with the tracks; playMixes below is the variant that hands a list of them
    // along.
    lib.playTracks = [playback](const QList<Track> &tracks, int start, bool shuffle) {
        playback->playTracks(tracks, std::nullopt, start, shuffle);
    };
    lib.playMixes = [playback](const QList<Track> &tracks, const QList<Mix> &mixes, int start, bool shuffle) {
        playback->playTracks(tracks, mixes, start, shuffle);
    };
    lib.startSongRadio = [playback] { return playback->startSongRadio(); };
    lib.startAlbumRadio = [playback] { return playback->startAlbumRadio(); };
    lib.recentlyPlayed = [plex](int count) { return plex->recentlyPlayed(count); };
    lib.recentlyAddedTracks = [plex](int count) { return plex->recentlyAddedTracks(count); };
    StemPlaylists *lists = graph.stemPlaylists;
    // The playlists get their two lookups as functions, album tracks by key and a track search by
    // text, so the refresh reaches the server through this client.
    lib.refreshStemPlaylists = [lists, plex] {
        return lists->refresh([plex](QString key) { return plex->albumTracks(std::move(key)); },
                              [plex](QString text) { return plex->searchTracks(std::move(text)); });
    };
    Downloads *downloads = graph.downloads;
    lib.refreshDownloads = [downloads] { return downloads->refresh(); };
    Settings *settings = graph.settings;
    lib.libraryKey = [settings] { return ServerList::libraryKey(*settings); };
    // Moves the bundle away, so each service has to be filled in above this line.
    app_ = std::make_unique<App>(std::move(s));
}

// Defined here because the header only forward-declares the types its unique pointers hold, and
// deleting them needs the full types.
Shell::~Shell() = default;

void Shell::configure(QQmlApplicationEngine &engine) {
    // Both the graphics API and the Controls style must be settled before QML that uses them is
    // loaded; a later choice would not take effect.
    RendererChoice::apply();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.addImportPath(QStringLiteral("qrc:/"));
}

void Shell::prepare(QQmlApplicationEngine &engine) {
    QThreadPool::globalInstance()->start(warmFonts);
    // Kept until load(): the loader thread compiles the window meanwhile, and load() takes its result.
    // The library's start page too, the first tab's root unless the listener reordered the bar; its
    // page is made within load(), so it would otherwise compile on the GUI thread.
    for (const char *page : {windowUrl, "qrc:/Quavora/Library/LibraryHome.qml"}) {
        // The engine owns each component, and the object name is how load() finds them again to
        // delete them.
        auto *early = new QQmlComponent(&engine, &engine);
        early->setObjectName(QStringLiteral("early"));
        early->loadUrl(QUrl(QLatin1String(page)), QQmlComponent::Asynchronous);
    }
}

bool Shell::load(QQmlApplicationEngine &engine) {
    // Waits for the compile the loader thread began in prepare().
    engine.load(QUrl(QLatin1String(windowUrl)));
    // Only now are the early components dropped: the window has been created from their compiled
    // types. The search is limited to the engine's direct children of that name, so other
    // components stay.
    qDeleteAll(engine.findChildren<QQmlComponent *>(QStringLiteral("early"), Qt::FindDirectChildrenOnly));
    // The engine reports a failed load by leaving no root object.
    if (engine.rootObjects().isEmpty())
        return false;
    window_ = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window_)
        return false;
    // watch() sets the first phase without emitting phaseChanged, so the root model is handed that
    // phase directly below; the connection covers later changes only.
    lifecycle_.watch(window_);
    connect(&lifecycle_, &SceneLifecycle::phaseChanged, this, [this](ScenePhase phase) {
        if (RootModel *root = RootModel::of(window_))
            root->scenePhase(int(phase));
    });
    if (RootModel *root = RootModel::of(window_))
        root->scenePhase(int(lifecycle_.phase()));
    // The startup mark: the first frame drawn once the selected tab's root page exists.
    QObject *rootView = window_->findChild<QObject *>(QStringLiteral("rootView"));
    // frameSwapped can come from the render thread. With this object as the context the handler is
    // queued to the GUI thread, where reading properties and setting marked_ is allowed. It fires
    // for every frame, so marked_ lets the work below run once, and frames before the root view is
    // ready are passed over.
    connect(window_, &QQuickWindow::frameSwapped, this, [this, rootView] {
        if (marked_ || !rootView || !rootView->property("ready").toBool())
            return;
        marked_ = true;
        if (qEnvironmentVariableIsSet("QUAVORA_STARTUP_MARK"))
            std::fprintf(stderr, "quavora: first frame\n");
        // The decoder's libraries open on a worker while the listener looks at the window, so the
        // first song does not wait for them.
        QThreadPool::globalInstance()->start([] { Ffmpeg::load(); });
        // Also left until after the first frame, so the window does not wait for it.
        graph_.net->follow();
        emit firstFrame();
    });
    return true;
}
