// Files someone else may have put in place, and pictures larger than the decode limit.
#include "Core/ImageReading.h"
#include "Core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(RegularFile, OnlyARegularFileWithinItsSizeIsRead) {
    QTemporaryDir tmp;
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(tmp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("small", "hello");
    write("large", QByteArray(101, 'x'));
    write("full", QByteArray(100, 'y'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.filePath("pipe")).constData(), 0600), 0);
    QDir(tmp.path()).mkdir("dir");
    const struct {
        const char *name;
        RegularFile::Status status;
        QByteArray data;
    } rows[] = {
        {"small", RegularFile::Status::read, "hello"},
        {"large", RegularFile::Status::tooLarge, {}},
        {"full", RegularFile::Status::read, QByteArray(100, 'y')}, // exactly the cap
        {"pipe", RegularFile::Status::notRegular, {}}, // a pipe with no writer: a blocking open would hang here
        {"dir", RegularFile::Status::notRegular, {}},
        {"missing", RegularFile::Status::cannotOpen, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const RegularFile::Result r = RegularFile::read(tmp.filePath(row.name), 100);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.data, row.data);
    }
}

// The file's own size is set aside, not the cap: a store read at start with a cap of hundreds of MiB
// would otherwise take that much for a moment.
TEST(RegularFile, TakesWhatTheFileHoldsNotTheCap) {
    QTemporaryDir tmp;
    QFile f(tmp.filePath("store.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300 * 1024, 'z')); // more than one later read's worth, had the file grown
    f.close();
    const RegularFile::Result r = RegularFile::read(f.fileName(), qint64(1) << 40);
    ASSERT_EQ(r.status, RegularFile::Status::read);
    EXPECT_EQ(r.data, QByteArray(300 * 1024, 'z'));
    EXPECT_LT(r.data.capacity(), 2 * r.data.size());
}

TEST(ImageReading, ALargePhotoIsReadScaledUnderTheLimitSetOnce) {
    QTemporaryDir tmp;
    const QString photo = tmp.filePath("camera.jpg");
    // A 48-megapixel camera photo: 192 MB at full size, more than Qt's default limit.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=8000x6000", "-frames:v", "1", photo});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    QImageReader::setAllocationLimit(128); // Qt's default: the program's own is set at start
    const QImage whole = QImageReader(photo).read();
    EXPECT_TRUE(whole.isNull()) << "at full size the photo passes the limit";
    const struct {
        int maxSide;
        QSize size;
    } rows[] = {{4096, {4096, 3072}}, {900, {900, 675}}, {9000, {0, 0}}}; // 9000: the whole photo, over the limit
    for (const auto &row : rows) {
        SCOPED_TRACE(row.maxSide);
        const QImage read = ImageReading::readFitting(photo, row.maxSide);
        EXPECT_EQ(read.size(), row.size);
        EXPECT_EQ(QImageReader::allocationLimit(), 128) << "no reader changes the process's limit";
    }
    ImageReading::install();
    EXPECT_EQ(QImageReader::allocationLimit(), ImageReading::allocationLimitMb);
    EXPECT_EQ(ImageReading::readFitting(photo, 9000).size(), QSize(8000, 6000)) << "fits the program's limit";
}
