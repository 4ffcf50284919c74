// quavora-shot: draws one scene of the shell over fakes, offscreen, and writes it as a PNG.
//   quavora-shot --scene scene.json --out shot.png
// A scene: {"size": [w, h], "scale": 1, "theme": "Black", "accent": "Music", "layout": "...",
//   "tab": "Library", "path": [{"kind": "AlbumPage", "texts": ["key", "Title"]}], "player": {"key": "k", and
//   the now-playing values of UiFixture::setNowPlaying},
//   "cover": true, "overlay": {"kind": "toast" | "actions" | "confirm" | "prompt" | "crop" | "addToPlaylist"
//   | "photo", ...}, "settings": a UiFixture::settingsScene state, or "component": "Components/ErrorRow.qml" with "properties": {...}, or "file": a QML file
//   beside the scene (importing QuavoraTest for `Fixture`) with "properties"; "art": [{"thumb", "color"}] puts
//   artwork in memory first; "plex": {"playlists": [...], "delayMs": 0} serves a fake library,
//   "stemPlaylists": [{"title", "songs"}], "settings": {key: value}; the "menu" overlay {"of": "song" | "album"
//   | "playlist" | "stemPlaylist"} shows that item's action menu as a sheet; "invoke" [{"item", "target",
//   "method", "arg"}] calls methods of named items' objects once they are ready; "addToPlaylist" takes "songs" and
//   "choose" (a row tapped once the sheet is up); "deckPage": the deck on that page; "tap": [names] clicks
//   each named item on show, menus and pickers opened as the listener opens them; "scroll" [{"item", "y"}]
//   scrolls a named list}
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"
#include "Core/Settings.h"
#include "Core/Tab.h"
#include "Playback/StemPlaylists.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/LibraryFacts.h"
#include "UI/Components/services/PlayerPort.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <cstdio>
#include <functional>
#include <utility>

namespace {
int fail(const char *what, const QString &detail = {}) {
    std::fprintf(stderr, "quavora-shot: %s %s\n", what, qPrintable(detail));
    return 1;
}

// An item of each kind for the menu shots.
QList<SheetAction> menuOf(const QString &of, Ui &ui, UiFixture &fixture) {
    App *app = App::instance();
    const MediaMenu m(ui.overlays(), &ui,
                      {app->player(), app->facts(), app->plex(), nullptr, app->stemPlaylists(), app->settings()});
    Track t;
    t.ratingKey = QStringLiteral("s1~101");
    t.title = QStringLiteral("Blue Hour");
    t.artist = QStringLiteral("Nora Vale");
    t.album = QStringLiteral("Night Lines");
    t.albumKey = QStringLiteral("s1~100");
    t.artistKey = QStringLiteral("s1~99");
    t.partFile = QStringLiteral("/music/Nora Vale/Night Lines/01 Blue Hour.flac");
    if (of == QLatin1String("album")) {
        Album a;
        a.ratingKey = *t.albumKey;
        a.title = t.album;
        a.artist = t.artist;
        a.artistKey = t.artistKey;
        return m.album(a);
    }
    if (of == QLatin1String("playlist")) {
        Playlist p;
        p.ratingKey = QStringLiteral("s1~500");
        p.title = QStringLiteral("Road Trip");
        p.trackCount = 12;
        return m.playlist(p);
    }
    if (of == QLatin1String("stemPlaylist")) {
        fixture.addStemPlaylist(QStringLiteral("Karaoke Night"), 3);
        return m.stemPlaylist(fixture.stemPlaylists()->lists().front());
    }
    return m.track(t);
}

void applyOverlay(Overlays &o, const QJsonObject &overlay) {
    const QString kind = overlay.value(QStringLiteral("kind")).toString();
    const QString title = overlay.value(QStringLiteral("title")).toString();
    if (kind == QLatin1String("toast")) {
        o.hud(overlay.value(QStringLiteral("text")).toString(),
              overlay.value(QStringLiteral("icon")).toString(QStringLiteral("checkmark")));
    } else if (kind == QLatin1String("actions")) {
        QList<SheetAction> items;
        for (const QJsonValue &v : overlay.value(QStringLiteral("items")).toArray()) {
            SheetAction a;
            a.title = v.toString();
            a.destructive = a.title.startsWith(QLatin1String("Delete"));
            items << a;
        }
        o.actions(title, items);
    } else if (kind == QLatin1String("confirm")) {
        o.confirm(title, overlay.value(QStringLiteral("message")).toString(),
                  overlay.value(QStringLiteral("button")).toString(),
                  overlay.value(QStringLiteral("destructive")).toBool(), [] {});
    } else if (kind == QLatin1String("prompt")) {
        o.prompt(title, std::nullopt, overlay.value(QStringLiteral("initial")).toString(), QStringLiteral("Save"),
                 QStringLiteral("Name"), [](const QString &) {});
    } else if (kind == QLatin1String("crop")) {
        // A landscape photo in four colours, so the square's place on it shows.
        QImage img(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y,
                                  x < 300 ? (y < 200 ? QColor(200, 80, 70) : QColor(70, 160, 90))
                                          : (y < 200 ? QColor(70, 110, 200) : QColor(220, 190, 60)));
        o.setCrop(OverlayCrop{QUuid::createUuid(), img, [](const QByteArray &) {}});
    } else if (kind == QLatin1String("addToPlaylist")) {
        if (!overlay.contains(QStringLiteral("songs")))
            o.addToPlaylist({Track{}}, title, std::nullopt);
    } else if (kind == QLatin1String("photo")) {
        o.pickPhoto([](const QByteArray &) {});
    }
}
// The first item on show under `from` (breadth first; pages on a stack are not QObject children of the
// root, so items are walked) named `name` that `fits`.
QQuickItem *shownItem(QQuickItem *from, const QString &name, const std::function<bool(QQuickItem *)> &fits = {}) {
    QList<QQuickItem *> items{from};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == name && (!fits || fits(item)))
            return item;
        items += item->childItems();
    }
    return nullptr;
}
} // namespace

int main(int argc, char **argv) {
    QString scenePath, outPath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--scene") == 0)
            scenePath = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--out") == 0)
            outPath = QString::fromLocal8Bit(argv[++i]);
    }
    QFile file(scenePath);
    if (scenePath.isEmpty() || outPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return fail("usage: quavora-shot --scene scene.json --out shot.png; cannot read", scenePath);
    const QJsonObject scene = QJsonDocument::fromJson(file.readAll()).object();
    if (scene.isEmpty())
        return fail("not a scene:", scenePath);

    // Before the application exists: the platform, the renderer and the scale.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const double scale = scene.value(QStringLiteral("scale")).toDouble(1);
    if (scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QTemporaryDir home;
    qputenv("QUAVORA_HOME", home.path().toUtf8());
    // The photo picker opens in the pictures of a home of the shot's own, never the developer's.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    const QString pictures = home.path() + QStringLiteral("/Pictures");
    QDir().mkpath(pictures);
    for (const auto &[name, color] : {std::pair{"Beach.png", "#3a8fd0"}, std::pair{"Concert.png", "#c04060"}}) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(QLatin1String(color)));
        image.save(pictures + QLatin1Char('/') + QLatin1String(name));
    }
    MemorySecretStore secrets;
    SecretStore::setStandard(&secrets);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    UiFixture fixture(home.path());
    fixture.setTheme(scene.value(QStringLiteral("theme")).toString(QStringLiteral("Black")),
                     scene.value(QStringLiteral("accent")).toString(QStringLiteral("Music")));
    if (scene.contains(QStringLiteral("layout")))
        fixture.setTabLayout(scene.value(QStringLiteral("layout")).toString());
    fixture.setSources(scene.value(QStringLiteral("sources")).toBool(false));
    if (scene.contains(QStringLiteral("settings")))
        fixture.settingsScene(scene.value(QStringLiteral("settings")).toString());
    // The library screens: {"library": "filled" | "loading" | "error" | "empty" | "none"}, and stored view
    // keys {"store": {"sort.songs": 3, "albumColumns": 5, "stemsOnly": true}}.
    // The start page: a fixed local date and time {"now": "2026-12-13T10:00:00"} and how many albums
    // were played lately {"recentPlays": 5}.
    if (scene.contains(QStringLiteral("now")))
        fixture.setNow(scene.value(QStringLiteral("now")).toString());
    if (scene.contains(QStringLiteral("recentPlays")))
        fixture.setRecentPlays(scene.value(QStringLiteral("recentPlays")).toInt());
    if (scene.contains(QStringLiteral("library")))
        fixture.setLibrary(scene.value(QStringLiteral("library")).toString());
    // The downloads screens: {"downloads": "empty" | "rings" | "loose" | "queue"}; the web radio:
    // {"stations": {"count": 3, "onAir": 1, "playing": true}}.
    if (scene.contains(QStringLiteral("downloads")))
        fixture.setDownloads(scene.value(QStringLiteral("downloads")).toString());
    if (scene.contains(QStringLiteral("stations"))) {
        const QJsonObject st = scene.value(QStringLiteral("stations")).toObject();
        fixture.setStations(st.value(QStringLiteral("count")).toInt(), st.value(QStringLiteral("onAir")).toInt(-1),
                            st.value(QStringLiteral("playing")).toBool(true));
    }
    const QJsonObject stored = scene.value(QStringLiteral("store")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        fixture.store(it.key(), it.value().toVariant());
    const QJsonObject plex = scene.value(QStringLiteral("plex")).toObject();
    if (!plex.isEmpty()) {
        QStringList titles;
        for (const QJsonValue &v : plex.value(QStringLiteral("playlists")).toArray())
            titles << v.toString();
        fixture.servePlex(titles, plex.value(QStringLiteral("delayMs")).toInt());
    }
    // {"stemPlaylists": [{"title": "Mix 2", "songs": 3, "photo": "#c08040"}]}: a photo is stored as a chosen
    // cover is, and drawn from its file.
    for (const QJsonValue &v : scene.value(QStringLiteral("stemPlaylists")).toArray()) {
        fixture.addStemPlaylist(v[QStringLiteral("title")].toString(), v[QStringLiteral("songs")].toInt());
        if (v.toObject().contains(QStringLiteral("photo")))
            fixture.setStemPhoto(v[QStringLiteral("title")].toString(), QColor(v[QStringLiteral("photo")].toString()));
    }
    if (!testutil::spinUntil([&] { return fixture.photosPending() == 0; }))
        return fail("a photo was never stored in", scenePath);
    const QJsonObject player = scene.value(QStringLiteral("player")).toObject();
    if (!player.isEmpty()) {
        fixture.setCurrent(player.value(QStringLiteral("key")).toString(),
                           player.value(QStringLiteral("thumb")).toString());
        fixture.setNowPlaying(player.toVariantMap());
    }

    // Albums' stem coverage: {"coverage": {"dal0": [12, 5]}} (songs, songs with stems).
    const QJsonObject coverage = scene.value(QStringLiteral("coverage")).toObject();
    if (!coverage.isEmpty()) {
        QHash<QString, Coverage> albums;
        for (auto it = coverage.begin(); it != coverage.end(); ++it)
            albums.insert(it.key(), Coverage{it.value()[0].toInt(), it.value()[1].toInt()});
        fixture.facts().setCoverage(true, albums);
    }

    // Artwork in the loader's memory before anything draws: {"art": [{"thumb": "/a", "color": "#c08040"}]}.
    for (const QJsonValue &v : scene.value(QStringLiteral("art")).toArray())
        fixture.putArt(v[QStringLiteral("thumb")].toString(), QColor(v[QStringLiteral("color")].toString()),
                       QStringLiteral("cached"));

    QQuickView view;
    fixture.attach(view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    const QJsonArray size = scene.value(QStringLiteral("size")).toArray();
    const QSize logical(size.at(0).toInt(430), size.at(1).toInt(932));

    QString component = scene.value(QStringLiteral("component")).toString();
    const QString qmlFile = scene.value(QStringLiteral("file")).toString();
    std::unique_ptr<RootModel> own;
    if (!component.isEmpty() || !qmlFile.isEmpty()) {
        own = std::make_unique<RootModel>();
        own->setWindow(&view);
        view.setColor(own->palette().bg);
        view.setInitialProperties(scene.value(QStringLiteral("properties")).toObject().toVariantMap());
        if (!qmlFile.isEmpty()) {
            component = qmlFile;
            view.setSource(QUrl::fromLocalFile(QFileInfo(scenePath).dir().filePath(qmlFile)));
        } else {
            view.setSource(QUrl(QStringLiteral("qrc:/Quavora/") + component));
        }
    } else {
        view.setSource(QUrl(QStringLiteral("qrc:/Quavora/Shell/RootView.qml")));
    }
    if (view.status() != QQuickView::Ready || !view.rootObject())
        return fail("the scene failed to load:", scenePath);
    view.resize(logical);
    view.show();

    RootModel *root = RootModel::of(&view);
    if (!root)
        return fail("no root model for", scenePath);
    if (component.isEmpty() && !testutil::spinUntil([&] { return view.rootObject()->property("ready").toBool(); }))
        return fail("the tab root never came up:", scenePath);
    view.setColor(root->palette().bg);

    Ui &ui = *root->ui();
    if (scene.contains(QStringLiteral("tab"))) {
        const auto tab = Tab::fromRawValue(scene.value(QStringLiteral("tab")).toString());
        if (!tab)
            return fail("unknown tab in", scenePath);
        ui.selectTab(*tab);
    }
    const QMetaEnum kinds = QMetaEnum::fromType<Route::Kind>();
    for (const QJsonValue &v : scene.value(QStringLiteral("path")).toArray()) {
        const QJsonObject r = v.toObject();
        bool ok = false;
        const int kind = kinds.keyToValue(r.value(QStringLiteral("kind")).toString().toLatin1(), &ok);
        if (!ok)
            return fail("unknown route in", scenePath);
        QStringList texts;
        for (const QJsonValue &t : r.value(QStringLiteral("texts")).toArray())
            texts << t.toString();
        ui.push(Route::fromTexts(Route::Kind(kind), texts));
    }
    testutil::spinFor(100);
    if (scene.value(QStringLiteral("cover")).toBool())
        ui.openNowPlaying();
    testutil::spinFor(scene.value(QStringLiteral("cover")).toBool() ? 450 : 50);
    // {"open": "sortMenu"}: the named menu of the screen on show.
    if (const QString open = scene.value(QStringLiteral("open")).toString(); !open.isEmpty()) {
        const auto menuOf = [](QQuickItem *item) { return item->property("menu").value<QObject *>(); };
        QQuickItem *button = shownItem(view.rootObject(), open + QStringLiteral("Button"), menuOf);
        QObject *menu = button ? menuOf(button) : nullptr;
        if (!menu)
            return fail("nothing to open in", scenePath);
        QMetaObject::invokeMethod(menu, "open");
    }
    // {"invoke": [{"item": "playlistScreen", "target": "page", "method": "beginEdit", "arg": 0}]}: calls, in
    // order, on an object of the named item on show, each once that object is ready (or has no such flag).
    for (const QJsonValue &step : scene.value(QStringLiteral("invoke")).toArray()) {
        const QJsonObject invoke = step.toObject();
        QObject *target = nullptr;
        const QString name = invoke.value(QStringLiteral("item")).toString();
        const QByteArray property = invoke.value(QStringLiteral("target")).toString().toLatin1();
        const auto targetOf = [&](QQuickItem *item) { return item->property(property).value<QObject *>(); };
        testutil::spinUntil([&] {
            QQuickItem *holder = shownItem(view.rootObject(), name, targetOf);
            target = holder ? targetOf(holder) : nullptr;
            const QVariant ready = target ? target->property("ready") : QVariant();
            return target && (!ready.isValid() || ready.toBool());
        });
        if (!target)
            return fail("nothing to invoke in", scenePath);
        const QByteArray method = invoke.value(QStringLiteral("method")).toString().toLatin1();
        if (invoke.contains(QStringLiteral("arg")))
            QMetaObject::invokeMethod(target, method.constData(),
                                      Q_ARG(int, invoke.value(QStringLiteral("arg")).toInt()));
        else
            QMetaObject::invokeMethod(target, method.constData());
        testutil::spinFor(300);
    }
    const QJsonObject overlay = scene.value(QStringLiteral("overlay")).toObject();
    const QString overlayKind = overlay.value(QStringLiteral("kind")).toString();
    if (overlayKind == QLatin1String("menu"))
        root->overlays()->actions(overlay.value(QStringLiteral("title")).toString(),
                                  menuOf(overlay.value(QStringLiteral("of")).toString(), ui, fixture));
    else if (overlayKind == QLatin1String("addToPlaylist") && overlay.contains(QStringLiteral("songs")))
        fixture.showAddToPlaylistSongs(overlay.value(QStringLiteral("songs")).toInt(),
                                       overlay.value(QStringLiteral("title")).toString());
    else if (!overlay.isEmpty())
        applyOverlay(*root->overlays(), overlay);
    if (overlay.contains(QStringLiteral("choose"))) {
        // A row tapped once the sheet's playlists are there: the busy state.
        QObject *sheet = nullptr;
        testutil::spinUntil([&] {
            sheet = view.rootObject()->window()->findChild<QObject *>(QStringLiteral("addToPlaylistSheet"));
            QObject *model = sheet ? sheet->property("model").value<QObject *>() : nullptr;
            return model && model->property("count").toInt() > 0;
        });
        if (QObject *model = sheet ? sheet->property("model").value<QObject *>() : nullptr)
            QMetaObject::invokeMethod(model, "choose", Q_ARG(int, overlay.value(QStringLiteral("choose")).toInt()));
    }
    // {"deckPage": 3}: the deck on that page. {"tap": ["speedMenu"]}: a click on the centre of each named
    // item on show (popups included), in order, as the listener would open a menu.
    if (scene.contains(QStringLiteral("deckPage"))) {
        ui.showDeckPage(scene.value(QStringLiteral("deckPage")).toInt());
        testutil::spinFor(450);
    }
    for (const QJsonValue &v : scene.value(QStringLiteral("tap")).toArray()) {
        const QString name = v.toString();
        QQuickItem *target = nullptr;
        // On a busy machine the item may still be sliding in: tapped once it is inside the window and has
        // kept its place for a tenth of a second.
        QPointF centre(-1, -1);
        const QRectF window(QPointF(0, 0), QSizeF(view.size()));
        testutil::spinUntil([&] {
            target = shownItem(view.contentItem(), name);
            if (!target)
                return false;
            const QPointF now = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            const bool still = now == centre && window.contains(now);
            centre = now;
            if (!still)
                testutil::spinFor(100);
            return still;
        });
        if (!target)
            return fail("nothing to tap in", scenePath);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        testutil::spinFor(450);
    }
    // {"scroll": [{"item": "homeList", "y": 240}]}: a named list on show scrolled that far down, once its
    // content is taller than that.
    for (const QJsonValue &v : scene.value(QStringLiteral("scroll")).toArray()) {
        const QString name = v[QStringLiteral("item")].toString();
        const double y = v[QStringLiteral("y")].toDouble();
        QQuickItem *list = nullptr;
        testutil::spinUntil([&] {
            list = shownItem(view.contentItem(), name);
            return list && list->property("contentHeight").toDouble() > y + list->height();
        });
        if (!list)
            return fail("nothing to scroll in", scenePath);
        list->setProperty("contentY", y);
    }
    if (scene.value(QStringLiteral("closeCover")).toBool()) {
        testutil::spinFor(200);
        ui.setNowPlayingOpen(false);
    }
    // Entrances and tint changes take up to 0.4 s.
    testutil::spinFor(scene.value(QStringLiteral("settleMs")).toInt(600));

    const QImage shot = view.grabWindow();
    // Focus leaves an open picker while everything is alive: a focused combo box tearing down with the
    // window runs its focus-out transition on freed state.
    view.contentItem()->forceActiveFocus();
    testutil::spinFor(50);
    QDir().mkpath(QFileInfo(outPath).absolutePath());
    if (shot.isNull() || !shot.save(outPath))
        return fail("could not write", outPath);
    if (fixture.warnings() > 0)
        std::fprintf(stderr, "quavora-shot: %d warnings:\n%s\n", fixture.warnings(),
                     qPrintable(fixture.warningTexts().join(QLatin1Char('\n'))));
    std::fprintf(stderr, "quavora-shot: wrote %s (%dx%d)\n", qPrintable(outPath), shot.width(), shot.height());
    return fixture.warnings() > 0 ? 2 : 0;
}
