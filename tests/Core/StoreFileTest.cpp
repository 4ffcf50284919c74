// The one atomic writer and the debounced store file on a full disk.
#include "Core/AtomicFile.h"
#include "Core/DebouncedFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

QByteArray storedBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QByteArray bodyOf(qsizetype size, char fill) {
    QByteArray b(size, fill);
    if (size > 0)
        b.back() = '\n';
    return b;
}

} // namespace

TEST(AtomicFileFullDisk, TheOldFileStaysWholeWhateverTheBodySize) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    const QByteArray old = bodyOf(200 * 1024, 'o');
    // Sizes around Qt's 16 KiB write buffer: a body under it used to "write" in full and fail only in the
    // flush that commit() ignored, leaving an empty store.
    const struct {
        rlim_t room;
        qsizetype size;
        bool written;
    } rows[] = {
        {0, 1, false},        {0, 100, false},       {0, 5000, false},       {0, 16383, false},
        {0, 16384, false},    {0, 16385, false},     {0, 100000, false},     {0, 300000, false},
        {4096, 4095, true},   {4096, 4096, true},    {4096, 4097, false},    {4096, 20000, false},
        {65536, 65535, true}, {65536, 65537, false}, {65536, 250000, false}, {0, 0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "room " << row.room << ", body " << row.size);
        ASSERT_TRUE(AtomicFile::write(path, old));
        const QByteArray next = bodyOf(row.size, 'n');
        QString error;
        bool written = false;
        {
            testutil::FileSizeLimit full(row.room);
            ASSERT_TRUE(full.ok());
            written = AtomicFile::write(path, next, &error);
        }
        EXPECT_EQ(written, row.written) << error.toStdString();
        EXPECT_EQ(storedBytes(path), row.written ? next : old);
        if (!row.written) {
            EXPECT_FALSE(error.isEmpty());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"store.json"}) << "no temporary file is left";
    }
}

TEST(DebouncedFileFullDisk, AFailedWriteIsTriedAgainOnceThereIsRoom) {
    QTemporaryDir dir;
    const QString path = dir.filePath("stem-playlists.json");
    const QByteArray old = bodyOf(200 * 1024, 'o');
    ASSERT_TRUE(AtomicFile::write(path, old));
    DebouncedFile file(path, "store-save", std::chrono::milliseconds(1));
    file.setRetryDelay(std::chrono::milliseconds(5));
    const qint64 logAt = testutil::logSize();
    // Room for the log (cut at 512 KiB) to say what happened, not for the store.
    testutil::FileSizeLimit full(600 * 1024);
    ASSERT_TRUE(full.ok());
    const QByteArray next = bodyOf(700 * 1024, 'k');
    file.save([next] { return next; });
    file.flush(); // returns after one try, although the disk stays full
    EXPECT_EQ(file.writes(), 0);
    EXPECT_EQ(storedBytes(path), old);
    ASSERT_TRUE(testutil::holdUntil([&] { return file.failedWrites() >= 3; })) << "tried again while full";
    EXPECT_EQ(storedBytes(path), old);
    full.lift();
    ASSERT_TRUE(testutil::holdUntil([&] { return file.writes() == 1; }));
    EXPECT_EQ(storedBytes(path), next);
    const QString log = testutil::logSince(logAt);
    EXPECT_EQ(log.count("cannot write stem-playlists.json"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("stem-playlists.json written again after")) << log.toStdString();
}

TEST(DebouncedFileFullDisk, ANewerSnapshotTakesThePlaceOfAFailedOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("queue.json");
    DebouncedFile file(path, "store-save", std::chrono::milliseconds(1));
    file.setRetryDelay(std::chrono::hours(1)); // only the newer snapshot can write it
    {
        testutil::FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        file.save([] { return QByteArray("first"); });
        file.flush();
    }
    EXPECT_FALSE(QFile::exists(path));
    file.save([] { return QByteArray("second"); });
    file.flush();
    EXPECT_EQ(file.writes(), 1);
    EXPECT_EQ(storedBytes(path), "second");
}

// flush() waits for one try, never for the disk: a try already under way when flush comes fails, and its
// retry (an hour away here) must not hold flush, a quit or a test that settles the store.
TEST(DebouncedFileFullDisk, FlushReturnsAfterOneTryWhateverTheDisk) {
    QTemporaryDir dir;
    const QString path = dir.filePath("eq.json");
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    const struct {
        const char *what;
        bool pendingToo; // a newer snapshot waits behind the try under way
    } rows[] = {{"the try under way", false}, {"the try under way, then the newer snapshot", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // On the heap: a flush that never returns keeps its file, rather than the test hanging on it.
        auto *file = new DebouncedFile(path, "store-save", std::chrono::milliseconds(0));
        file->setRetryDelay(std::chrono::hours(1));
        testutil::FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        std::promise<void> encoding, flushing;
        std::shared_future<void> flushed = flushing.get_future().share();
        auto first = std::make_shared<std::atomic<bool>>(true);
        file->save([&encoding, flushed, first] {
            if (first->exchange(false)) { // a retry encodes again
                encoding.set_value();
                flushed.wait();
                // Room for flush() to take the lock while this try is still under way.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return QByteArray("new");
        });
        encoding.get_future().wait();
        if (row.pendingToo)
            file->save([] { return QByteArray("newer"); });
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> flush = result->get_future();
        std::thread([file, result, &flushing] {
            flushing.set_value();
            result->set_value(file->flush());
        }).detach();
        if (flush.wait_for(testutil::kHang) != std::future_status::ready) {
            ADD_FAILURE() << "flush() waits for the disk";
            return;
        }
        EXPECT_FALSE(flush.get()) << "the refused write is reported";
        EXPECT_EQ(file->writes(), 0);
        EXPECT_EQ(file->failedWrites(), row.pendingToo ? 2 : 1);
        EXPECT_EQ(storedBytes(path), "old");
        full.lift();
        EXPECT_TRUE(file->flush()) << "the retry stayed queued and is written now";
        EXPECT_EQ(storedBytes(path), row.pendingToo ? "newer" : "new");
        delete file;
        ASSERT_TRUE(AtomicFile::write(path, "old"));
    }
}

// Closing on a full disk tries once, says what is lost and ends, whatever retry was waiting.
TEST(DebouncedFileFullDisk, ClosingOnAFullDiskTriesOnceAndSaysWhatIsLost) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    const qint64 logAt = testutil::logSize();
    testutil::FileSizeLimit full(600 * 1024); // room for the log (cut at 512 KiB), not for the store
    ASSERT_TRUE(full.ok());
    {
        DebouncedFile file(path, "store-save", std::chrono::milliseconds(0));
        file.setRetryDelay(std::chrono::hours(1));
        file.save([] { return QByteArray(700 * 1024, 'x'); });
        ASSERT_TRUE(testutil::holdUntil([&] { return file.failedWrites() == 1; }));
    }
    full.lift();
    EXPECT_FALSE(QFile::exists(path));
    const QString log = testutil::logSince(logAt);
    EXPECT_TRUE(log.contains("settings.json not written before closing: its last changes are lost"))
        << log.toStdString();
}
