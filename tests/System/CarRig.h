#pragma once
// The car library over a fake Plex server, real downloads records and stem playlists, with the home answer
// and the clock in the test's hands. Test thread.
#include "BackupRig.h"
#include "Core/Connectivity.h"
#include "Downloads/DownloadRecord.h"
#include "Downloads/Downloads.h"
#include "Plex/ServerList.h"
#include "System/CarLibrary.h"
#include "support/FakePlex.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

class CarRig : public BackupRig {
public:
    explicit CarRig(QList<FakePlex::Section> sections)
        : fake(peer, FakePlex::Options{.sections = std::move(sections)}) {
        ServerList::setServers(*settings, {fake.server()});
        library = std::make_unique<CarLibrary>(
            plex.get(), [this]() -> QCoro::Task<bool> { co_return home; }, nullptr, stems.get(), player.get(),
            lists.get(), [this] { return now; });
        library->setPlayableOffline([this](const Track &t) { return !offlineMissing.contains(t.ratingKey); });
    }
    ~CarRig() {
        library.reset();
        downloads.reset();
    }

    // Awaits a task of the library on this thread, with a deadline.
    template <typename T>
    T run(QCoro::Task<T> task) {
        auto slot = std::make_shared<std::optional<T>>();
        auto error = std::make_shared<std::exception_ptr>();
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<T> t, auto slot, auto error, auto done) -> QCoro::Task<> {
            try {
                *slot = co_await std::move(t);
            } catch (...) {
                *error = std::current_exception();
            }
            *done = true;
        }(std::move(task), slot, error, done);
        EXPECT_TRUE(testutil::spinUntil([&] { return *done; }));
        if (*error)
            std::rethrow_exception(*error);
        return slot->value();
    }

    // Marks these songs downloaded (finished records), as the download manager reads them at start.
    void download(const QList<Track> &tracks) {
        downloads.reset();
        QJsonArray array;
        for (const Track &t : tracks) {
            DownloadRecord r = DownloadRecord::make(t);
            r.done = true;
            array.append(r.toJson());
        }
        QFile f(QDir(support).filePath(QStringLiteral("downloads.json")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QJsonDocument(array).toJson());
        f.close();
        downloads = std::make_unique<Downloads>(settings.get(), plex.get(), stems.get(), cache.get(), &net, support);
        library->setDownloads(downloads.get());
    }

    // Requests the fake server saw whose path is `path`.
    int asked(const QString &path) const {
        int n = 0;
        for (const FakeRequest &r : peer.requests())
            n += r.path == path;
        return n;
    }

    FakePeer peer;
    FakePlex fake;
    Connectivity net;
    std::unique_ptr<Downloads> downloads;
    std::unique_ptr<CarLibrary> library;
    bool home = true;
    qint64 now = 1'000'000'000'000;
    QSet<QString> offlineMissing;
};
