#pragma once
// The demo's library: a fake Plex library (2 artists x 2 albums x 4 songs) and a fake stem server on
// 127.0.0.1, with tones rendered once by ffmpeg into a cache folder; the songs but the last two have six
// stems. Used by quavora-demo and by the benchmarks that run the whole program over it. GUI thread (the
// fakes serve on their own threads).
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppGraph;
class MemorySecretStore;
class QQmlApplicationEngine;
class QTemporaryDir;
class Settings;
class Shell;

class DemoLibrary {
public:
    DemoLibrary();
    DemoLibrary(const DemoLibrary &) = delete;
    DemoLibrary &operator=(const DemoLibrary &) = delete;

    // Before the application object: the program's home in `home` and its keyring in `keyring`, both thrown
    // away at exit, and the sound streams named while no other thread reads the environment.
    static void enter(const QTemporaryDir &home, MemorySecretStore &keyring);
    // After it: the program's name, style and folders, the tones served from the build folder's cache and the
    // settings stored; false, saying why on stderr after `who`, when one of them fails.
    bool open(const char *who);
    // The program's window over the composition root, in `slot` (the shell outlives the engine: screens torn
    // down at exit still read its services); nothing, saying why, when the interface fails to load.
    static Shell *show(std::optional<Shell> &slot, QQmlApplicationEngine &engine, const char *who);

    // Serves the tones from `cache`, rendering the missing ones first; false (saying why on stderr) when
    // one could not be rendered.
    bool serve(const QString &cache);
    // Writes the library and the stem server into the settings store, as a listener who set them up would.
    void store(Settings &settings) const;

    FakePlex &plex() { return plex_; }
    FakeStemServer &stems() { return stems_; }

    // The library's first four songs in the queue, paused on the first unless `play`; a failure leaves the
    // queue empty.
    static QCoro::Task<> queueFirstSongs(AppGraph &graph, bool play = false);
    // Runs `then` once the program holds the served stem index (not the empty one it starts with), so the
    // first song opens as stems.
    static void whenIndexed(AppGraph &graph, std::function<void()> then);

    static const QStringList &stemNames();

private:
    FakePeer plexPeer_;
    FakePlex plex_;
    FakeStemServer stems_;
};
