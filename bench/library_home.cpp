// The start page over a 50 000-album library on the fake Plex server: the longest wait of a 1 ms timer
// on the GUI thread through one whole page load (requests, album records, anniversaries on the worker),
// against the same probe on an idle loop for as long, and the most CPU time the GUI thread spent between
// two ticks; and the anniversaries of 50 000 albums against
// parsing the same release dates alone. Prints both figures and their ratios.
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "StallProbe.h"
#include "UI/Library/Birthdays.h"
#include "UI/Library/LibraryHomeModel.h"
#include "support/FakePlex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The longest gap between ticks of the stall probe while `until` is false (or `ms` passed when given).
struct Probe {
    double longestMs = 0;
    double wallMs = 0;
    double busyMs = 0; // the most CPU time the thread spent between two ticks
};

Probe probe(const std::function<bool()> &until, int ms) {
    StallProbe stalls;
    const bool ended =
        runUntil(until ? until : std::function<bool()>([&] { return stalls.elapsedMs() >= ms; }), 120000);
    if (!ended)
        std::fprintf(stderr, "library_home: no end within 120 s\n");
    return {stalls.longest(), stalls.elapsedMs(), stalls.busiest().cpuMs};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    MemorySecretStore secrets;
    Settings settings(dir.path(), &secrets);
    Http http(6, 30, QString());
    FakePeer peer;
    FakePlex fake(peer, [] {
        FakePlex::Options o;
        o.sections = {FakePlex::music(QStringLiteral("1"), 5000, 10, 1)}; // 50 000 albums
        return o;
    }());
    MediaServer server;
    server.url = peer.base().toString();
    server.token = fake.options().token;
    server.sections = {QStringLiteral("1")};
    ServerList::setServers(settings, {server});
    PlexClient plex(&http, &settings);

    LibraryCalls calls;
    calls.albums = [&plex](QString sort) { return plex.albums(std::move(sort)); };
    calls.recentlyPlayed = [&plex](int n) { return plex.recentlyPlayed(n); };
    calls.recentlyAddedTracks = [&plex](int n) { return plex.recentlyAddedTracks(n); };
    calls.libraryKey = [&settings] { return ServerList::libraryKey(settings); };

    std::vector<double> loadStall, idleStall, loadWall, listStall, loadBusy, listBusy;
    for (int run = 0; run < 3; ++run) {
        LibraryHomeModel home(LibraryDeps{.calls = calls, .settings = &settings});
        home.start();
        const Probe load = probe([&] { return home.computations() > 0; }, 0);
        if (home.computations() == 0) {
            std::fprintf(stderr, "library_home: the page never finished loading\n");
            return 1;
        }
        const Probe idle = probe({}, int(load.wallMs));
        // The album request alone, through the same client: what the service itself holds the loop for.
        // The list is kept until after the probe: letting 50 000 albums go is the caller's cost.
        bool listed = false;
        QList<Album> kept;
        [](PlexClient *plex, bool *done, QList<Album> *out) -> QCoro::Task<> {
            QCoro::Task<QList<Album>> all = plex->albums(QStringLiteral("titleSort"));
            *out = co_await std::move(all);
            *done = true;
        }(&plex, &listed, &kept);
        const Probe list = probe([&] { return listed; }, 0);
        listStall.push_back(list.longestMs);
        listBusy.push_back(list.busyMs);
        loadStall.push_back(load.longestMs);
        loadBusy.push_back(load.busyMs);
        loadWall.push_back(load.wallMs);
        idleStall.push_back(idle.longestMs);
    }

    const QList<Album> albums = QCoro::waitFor(plex.albums(QStringLiteral("titleSort")));
    const QDateTime now(QDate(2026, 5, 15), QTime(12, 0)); // inside the fake's dates (months 1-9, days 10-19)
    std::vector<double> findMs, parseMs;
    qsizetype found = 0, parsed = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        const Birthdays b = birthdays(albums, now);
        findMs.push_back(double(t.nsecsElapsed()) / 1e6);
        found = b.today.size() + b.nearby.size();
        t.restart();
        qsizetype ok = 0;
        for (const Album &a : albums) {
            int y = 0, m = 0, d = 0;
            if (a.released && releaseParts(*a.released, y, m, d))
                ok += y + m + d > 0;
        }
        parseMs.push_back(double(t.nsecsElapsed()) / 1e6);
        parsed = ok;
    }
    const double stall = median(loadStall), idle = median(idleStall);
    const double find = median(findMs), parse = median(parseMs);
    std::printf("start page load of %lld albums: %.0f ms; longest GUI-thread wait %.1f ms, idle %.1f ms, ratio %.2f; "
                "the album request alone %.1f ms\n",
                static_cast<long long>(albums.size()), median(loadWall), stall, idle, idle > 0 ? stall / idle : 0.0,
                median(listStall));
    std::printf("most GUI-thread CPU time between two ticks: page load %.1f ms (goal under 8 ms), the album request "
                "alone %.1f ms\n",
                median(loadBusy), median(listBusy));
    std::printf("anniversaries of %lld albums (%lld dated, %lld found): %.2f ms, parsing alone %.2f ms, ratio %.2f "
                "(goal within 3x)\n",
                static_cast<long long>(albums.size()), static_cast<long long>(parsed), static_cast<long long>(found),
                find, parse, parse > 0 ? find / parse : 0.0);
    return 0;
}
