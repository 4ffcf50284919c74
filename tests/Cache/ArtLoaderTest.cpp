/*
 * Runs ArtLoader against a FakePeer that serves PNGs made here and checks where each image came
 * from: the network, memory, the disk cache or a local covers folder. The evidence is indirect:
 * the peer's request count, what cached() answers, and the files left in the cache directory. Disk
 * writes finish in the background, so a test calls waitForDisk() or lets the loader go out of
 * scope before it looks at that directory. Requests are cleared between phases so that a count
 * belongs to one phase.
 */
#include "Cache/ArtLoader.h"
#include "support/FakePeer.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {
// A PNG of `w` x `h` in one colour with a marker pixel, so two sizes or two colours never compare equal.
QByteArray png(int w, int h, QRgb colour = 0xff336699) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    // Premultiplying scales red 255 by alpha 128/255, giving 128, while the alpha stays 0x80.
    img.setPixel(0, 0, 0x80ff0000); // half transparent: premultiplication shows
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

FakeResponse image(const QByteArray &bytes, int delayMs = 0) {
    FakeResponse r;
    r.body = bytes;
    r.delayMs = delayMs;
    r.header("Content-Type", "image/png");
    return r;
}

// Returns only when the load has ended, so two calls in a row never overlap; the sharing test
// calls image() directly for that reason.
std::optional<QImage> load(ArtLoader &art, const QUrl &url) { return testutil::await(art.image(url)); }

// ReadWrite leaves the contents alone, where WriteOnly by itself would truncate the file. A failed
// assertion here only leaves this helper; the calling test records it and goes on.
void setModified(const QString &path, const QDateTime &when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Files of the loader's disk cache.
QStringList stored(const QString &dir) { return QDir(dir).entryList(QDir::Files); }

// Asks for `url` from its own thread's event loop and keeps the answer.
class OtherThreadCaller : public QObject {
public:
    OtherThreadCaller(ArtLoader &art, QUrl url) : art_(art), url_(std::move(url)) {}
    // The object has to be moved before the call is queued as work for thread_'s event loop.
    // thread_ is a member and not a child, so it stays with the thread that made it and can be
    // stopped from there.
    void start() {
        thread_.start();
        moveToThread(&thread_);
        QMetaObject::invokeMethod(
            this, [this] { run(); }, Qt::QueuedConnection);
    }
    // Call it once done is true: after quit() there is no event loop left to resume run() on. The
    // wait is needed too, because a QThread must not be destroyed while it runs.
    void stop() {
        thread_.quit();
        thread_.wait();
    }
    // Written last in run(), so a thread that sees true may read the two plain fields below
    // without a lock.
    std::atomic<bool> done{false};
    std::optional<QImage> result;
    bool resumedOnOwnThread = false;

private:
    // The queued lambda drops the returned task, and the coroutine carries on by itself. It
    // reaches its state through this, so the object must outlive it.
    QCoro::Task<> run() {
        result = co_await art_.image(url_);
        // Compared after the co_await, since the question is where the coroutine resumes and not
        // where it began.
        resumedOnOwnThread = QThread::currentThread() == &thread_;
        done = true;
    }
    ArtLoader &art_;
    QUrl url_;
    QThread thread_;
};
} // namespace

// Each test gets an empty directory and its own peer. Loaders are locals of the test bodies, so
// they are gone before either member is destroyed.
class ArtLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // A subfolder that the fixture does not create; it keeps cache entries apart from other files
    // a test puts under tmp.
    QString dir() const { return tmp.filePath(QStringLiteral("art")); }
    QTemporaryDir tmp;
    FakePeer peer;
};

TEST_F(ArtLoaderTest, TenConcurrentLoadsShareOneRequestAndOneImage) {
    // The 150 ms delay holds the first answer back while the other nine calls are made.
    peer.route("GET", "/thumb", [](const FakeRequest &) { return image(png(40, 30), 150); });
    ArtLoader art(dir());
    const QUrl url = peer.url("/thumb?width=40&X-Plex-Token=secret");
    // A QCoro task starts when it is called, so all ten loads are under way before the first one
    // is awaited.
    std::vector<QCoro::Task<std::optional<QImage>>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(art.image(url));
    std::vector<std::optional<QImage>> results;
    for (auto &c : calls)
        results.push_back(testutil::await(std::move(c)));
    EXPECT_EQ(peer.count("/thumb"), 1);
    for (const auto &r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), QSize(40, 30));
        EXPECT_EQ(r->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(*r, *results.front());
    }
    // Half transparency survived the change of format.
    EXPECT_EQ(qAlpha(results.front()->pixel(0, 0)), 0x80);
}

TEST_F(ArtLoaderTest, CallersOnOtherThreadsJoinTheSameLoadAndResumeOnTheirThreads) {
    peer.route("GET", "/thumb", [](const FakeRequest &) { return image(png(20, 20), 200); });
    ArtLoader art(dir());
    const QUrl url = peer.url("/thumb");
    std::vector<std::unique_ptr<OtherThreadCaller>> callers;
    for (int i = 0; i < 3; ++i) {
        callers.push_back(std::make_unique<OtherThreadCaller>(art, url));
        callers.back()->start();
    }
    // The test's own thread asks as well, which makes four callers for the single request counted
    // at the end.
    const std::optional<QImage> mine = load(art, url);
    ASSERT_TRUE(testutil::spinUntil([&] {
        for (auto &c : callers)
            if (!c->done)
                return false;
        return true;
    }));
    for (auto &c : callers) {
        // Joining the thread first means nothing of the caller is still running when it is
        // destroyed.
        c->stop();
        ASSERT_TRUE(c->result);
        EXPECT_TRUE(c->resumedOnOwnThread);
        EXPECT_EQ(*c->result, *mine);
    }
    EXPECT_EQ(peer.count("/thumb"), 1);
}

TEST_F(ArtLoaderTest, FailuresGiveNothingKeepNothingAndAreAskedAgain) {
    // The second case carries a valid PNG, so only its status can make the load fail; the third
    // and fourth turn on the body alone.
    const struct {
        const char *name;
        FakeResponse answer;
    } cases[] = {
        {"404", FakeResponse::code(404)},
        {"500 with an image body",
         [] {
             FakeResponse r = image(png(4, 4));
             r.status = 500;
             return r;
         }()},
        {"200 that is no image", FakeResponse::text("<html>sign in</html>")},
        {"200 empty", FakeResponse::text("")},
        {"cut short",
         [] {
             FakeResponse r = image(png(64, 64));
             // Twenty bytes end inside the PNG's header chunk, before any pixel data.
             r.cutAfter = 20;
             return r;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count of 2 below would include requests from earlier cases.
        peer.clearRoutes();
        peer.clearRequests();
        const FakeResponse answer = c.answer;
        peer.route("GET", "/thumb", [answer](const FakeRequest &) { return answer; });
        ArtLoader art(dir());
        const QUrl url = peer.url("/thumb");
        EXPECT_FALSE(load(art, url));
        EXPECT_FALSE(art.cached(url));
        // A wrongly queued write would land by now; checking sooner could find the directory empty
        // merely because the write was late.
        art.waitForDisk();
        EXPECT_TRUE(stored(dir()).isEmpty());
        EXPECT_FALSE(load(art, url));
        // One request per load: a remembered failure would leave the count at 1.
        EXPECT_EQ(peer.count("/thumb"), 2);
    }
}

TEST_F(ArtLoaderTest, ServerGoneGivesNothing) {
    ArtLoader art(dir());
    const QUrl url = peer.url("/thumb");
    // Stopped only after the address was taken, so the load aims at a port where the peer used to
    // listen.
    peer.stop();
    EXPECT_FALSE(load(art, url));
    EXPECT_FALSE(load(art, QUrl())); // an empty address asks nobody
}

TEST_F(ArtLoaderTest, RepeatIsServedFromMemory) {
    peer.route("GET", "/thumb", [](const FakeRequest &) { return image(png(10, 10)); });
    ArtLoader art(dir());
    const QUrl url = peer.url("/thumb");
    const auto first = load(art, url);
    ASSERT_TRUE(first);
    // The write must be over before the files are removed, or it could put the copy back
    // afterwards.
    art.waitForDisk();
    // Not the disk: its copy is gone.
    for (const QString &f : stored(dir()))
        QFile::remove(QDir(dir()).filePath(f));
    peer.clearRequests();
    ASSERT_TRUE(art.cached(url));
    const auto again = load(art, url);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    // With the disk copy removed and no request made, memory is the only source left.
    EXPECT_EQ(peer.requests().size(), 0u);
}

TEST_F(ArtLoaderTest, TwoSizesAreTwoEntries) {
    peer.route("GET", "/thumb", [](const FakeRequest &r) {
        // The picture's width follows the query, so an entry stored under the wrong address shows
        // up as a wrong size.
        const int w = r.query.queryItemValue(QStringLiteral("width")).toInt();
        return image(png(w, w));
    });
    ArtLoader art(dir());
    const QUrl small = peer.url("/thumb?width=100");
    const QUrl large = peer.url("/thumb?width=600");
    ASSERT_TRUE(load(art, small));
    ASSERT_TRUE(load(art, large));
    EXPECT_EQ(peer.count("/thumb"), 2);
    ASSERT_TRUE(art.cached(small));
    ASSERT_TRUE(art.cached(large));
    EXPECT_EQ(art.cached(small)->width(), 100);
    EXPECT_EQ(art.cached(large)->width(), 600);
    art.waitForDisk();
    EXPECT_EQ(stored(dir()).size(), 2);
}

TEST_F(ArtLoaderTest, ANewLoaderServesFromDiskWithoutARequestWhateverTheAge) {
    // The server says the answer expires at once; it is kept all the same.
    peer.route("GET", "/thumb", [](const FakeRequest &) {
        return image(png(32, 32)).header("Cache-Control", "no-store, max-age=0").header("Expires", "0");
    });
    const QUrl url = peer.url("/thumb?width=32&X-Plex-Token=secret-token");
    std::optional<QImage> first;
    {
        // The scope ends this loader before the directory is listed. There is no waitForDisk()
        // here, so the test relies on the destructor letting the write finish.
        ArtLoader art(dir());
        first = load(art, url);
        ASSERT_TRUE(first);
    }
    const QStringList files = stored(dir());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.front().size(), 40); // the SHA-1 of the address, never the address or its token
    EXPECT_FALSE(files.front().contains(QStringLiteral("secret")));
    // A different loader on the same directory must name the same file, or entries would be lost
    // on a restart.
    EXPECT_EQ(QDir(dir()).filePath(files.front()), ArtLoader(dir()).fileFor(url));
    setModified(QDir(dir()).filePath(files.front()), QDateTime::currentDateTimeUtc().addYears(-3));

    peer.clearRequests();
    // This loader starts with empty memory, so an answer without a request has to come from the
    // three-year-old file.
    ArtLoader again(dir());
    const auto fromDisk = load(again, url);
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(*fromDisk, *first);
    EXPECT_EQ(peer.requests().size(), 0u);
}

TEST_F(ArtLoaderTest, DiskIsTrimmedOldestFirst) {
    const QByteArray bytes = png(64, 64);
    peer.route("GET", "/thumb", [bytes](const FakeRequest &) { return image(bytes); });
    // Room for three entries.
    ArtLoader art(dir(), bytes.size() * 3 + bytes.size() / 2);
    std::vector<QUrl> urls;
    for (int i = 0; i < 3; ++i) {
        urls.push_back(peer.url(QStringLiteral("/thumb?n=%1").arg(i)));
        ASSERT_TRUE(load(art, urls.back()));
        art.waitForDisk();
        // Distinct ages, newest last; the second is then read, which makes it the newest.
        setModified(art.fileFor(urls.back()), QDateTime::currentDateTimeUtc().addSecs(-100 + i));
    }
    {
        // The first loader would answer from memory and leave the file's time as it was.
        ArtLoader reader(dir()); // a fresh loader reads the second from disk
        ASSERT_TRUE(load(reader, urls[1]));
    }
    urls.push_back(peer.url(QStringLiteral("/thumb?n=3")));
    // A fourth entry makes 4 sizes against a limit of 3.5, so one must go. By age the order is now
    // 0, 2, 1, 3, which picks urls[0]; without the read above, urls[1] would still rank second.
    ASSERT_TRUE(load(art, urls.back()));
    art.waitForDisk();
    EXPECT_FALSE(QFile::exists(art.fileFor(urls[0])));
    EXPECT_TRUE(QFile::exists(art.fileFor(urls[1])));
    EXPECT_TRUE(QFile::exists(art.fileFor(urls[2])));
    EXPECT_TRUE(QFile::exists(art.fileFor(urls[3])));
}

TEST_F(ArtLoaderTest, MemoryEvictsPastItsLimit) {
    peer.route("GET", "/thumb", [](const FakeRequest &r) {
        // The query picks the colour and the mask makes it opaque: n=1 gives 0xff000001.
        return image(png(100, 100, r.query.queryItemValue(QStringLiteral("n")).toUInt() | 0xff000000));
    });
    // One 100 x 100 image costs 40000 bytes: room for one.
    ArtLoader art(dir(), ArtLoader::diskLimit, 60000);
    const QUrl a = peer.url("/thumb?n=1");
    const QUrl b = peer.url("/thumb?n=2");
    ASSERT_TRUE(load(art, a));
    // The second image would bring memory to 80000 bytes against 60000, so the older one is
    // dropped.
    ASSERT_TRUE(load(art, b));
    EXPECT_FALSE(art.cached(a));
    EXPECT_TRUE(art.cached(b));
}

TEST_F(ArtLoaderTest, PrefetchFillsTheCaches) {
    peer.route("GET", "/thumb", [](const FakeRequest &) { return image(png(8, 8)); });
    ArtLoader art(dir());
    const QUrl url = peer.url("/thumb");
    // There is no result to await, so the test polls cached() until the image appears.
    art.prefetch(url);
    EXPECT_TRUE(testutil::spinUntil([&] { return art.cached(url).has_value(); }));
    art.waitForDisk();
    EXPECT_TRUE(QFile::exists(art.fileFor(url)));
    EXPECT_EQ(peer.count("/thumb"), 1);
}

TEST_F(ArtLoaderTest, ACoverIsReadFromTheCoversFolderAndFromNowhereElse) {
    QDir root(tmp.path());
    ASSERT_TRUE(root.mkpath("covers/sub") && root.mkpath("outside") && root.mkpath("covers/folder.jpg"));
    const QString covers = root.filePath("covers");
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // The one file that may load is 60 x 60 and the forbidden pictures are 30 x 30, so a size
    // tells them apart. It holds PNG data under a .jpg name, so the name cannot decide the format.
    write(root.filePath("covers/p1-0a1b2c3d.jpg"), png(60, 60));
    write(root.filePath("outside/secret.jpg"), png(30, 30));
    write(root.filePath("covers/sub/deeper.jpg"), png(30, 30));
    write(root.filePath("covers/text.jpg"), "not an image");
    ASSERT_TRUE(QFile::link(root.filePath("outside/secret.jpg"), root.filePath("covers/out.jpg")));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here: a
    // loader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("covers/pipe.jpg")).constData(), 0600), 0);
    {
        // Past the cover limit: a PNG whose tail runs on, sparse on disk.
        write(root.filePath("covers/huge.jpg"), png(60, 60));
        QFile huge(root.filePath("covers/huge.jpg"));
        // One byte past the limit. The start is still a valid PNG, so the refusal has to come from
        // the size.
        ASSERT_TRUE(huge.resize(ArtLoader::coverLimit + 1));
    }
    const auto file = [&](const char *relative) { return QUrl::fromLocalFile(root.filePath(relative)); };

    const struct {
        const char *name;
        QUrl url;
        bool image;
    } cases[] = {
        {"a cover in the folder", file("covers/p1-0a1b2c3d.jpg"), true},
        {"a file outside it", file("outside/secret.jpg"), false},
        {"out of it by ..", QUrl::fromLocalFile(covers + "/../outside/secret.jpg"), false},
        {"a link leading out", file("covers/out.jpg"), false},
        {"in a folder inside", file("covers/sub/deeper.jpg"), false},
        {"a pipe", file("covers/pipe.jpg"), false},
        {"a folder", file("covers/folder.jpg"), false},
        {"the folder itself", QUrl::fromLocalFile(covers), false},
        {"no image", file("covers/text.jpg"), false},
        {"past the limit", file("covers/huge.jpg"), false},
        {"missing", file("covers/missing.jpg"), false},
    };
    ArtLoader art(dir());
    art.setCoversFolder(covers);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> got = load(art, c.url);
        EXPECT_EQ(got.has_value(), c.image);
        if (got) {
            EXPECT_EQ(got->size(), QSize(60, 60));
        }
        // An accepted cover is kept in memory; a refused address leaves no entry there.
        EXPECT_EQ(art.cached(c.url).has_value(), c.image);
    }
    art.waitForDisk();
    EXPECT_EQ(stored(dir()), QStringList()); // the listener's files are not copied into the cache

    // Without a covers folder no file is read, not even one inside it.
    ArtLoader bare(tmp.filePath("bare"));
    // Needs a second loader, because the first was given the folder and already holds this cover
    // in memory.
    EXPECT_FALSE(load(bare, file("covers/p1-0a1b2c3d.jpg")));
}
