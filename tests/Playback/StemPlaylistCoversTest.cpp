/*
 * Checks how a picture becomes a playlist's cover and what is kept of it. The first test calls the
 * conversion alone, on pictures drawn in memory. The others run a store over a temporary
 * directory: setting a photo converts it, writes a file into the artwork folder and records a
 * "local:" name in the playlist. Looking up the thumb turns that name back into a file, or falls
 * back to the artwork of the songs. The tests therefore compare three things after each step: the
 * recorded name, the thumb that is shown and the files really on disk.
 */
#include "Playback/StemPlaylists.h"
#include "Plex/LocalArt.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray encoded(int width, int height, const char *format) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    // Painting must be finished before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage decoded(const QByteArray &bytes) { return QImage::fromData(bytes); }

// Looks only at the two bytes that open every JPEG, so a broken file passes as well. Callers
// decode the bytes too.
bool isJpeg(const QByteArray &bytes) { return bytes.startsWith("\xFF\xD8"); }

// The usual CRC-32, one bit at a time from the low end, as PNG uses it.
quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps bytes of 0x80 and above from being sign-extended, which would flip the
        // upper bits of the sum.
        crc ^= quint8(byte);
        // The subtraction makes a mask without a branch: a low bit of 1 gives all ones and mixes
        // the polynomial in, while 0 gives 0 and leaves only the shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims `width` x `height`: decoding it would need that much memory.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray png = encoded(4, 4, "PNG");
    // Signature (8), length (4), "IHDR" (4), width, height, then five more header bytes and the CRC.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right after them at 29. Without a matching one the picture could be refused as
    // damaged, and its size would never be put to the test.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

Track song(const QString &key, std::optional<QString> thumb) {
    Track t;
    t.ratingKey = key;
    t.title = key;
    t.thumb = std::move(thumb);
    return t;
}

struct StemPlaylistCovers : ::testing::Test {
    // Declared before the store, so the directory exists when the store opens it and is removed
    // only after the store has gone.
    QTemporaryDir dir;
    std::unique_ptr<StemPlaylists> store = std::make_unique<StemPlaylists>(dir.path());
    QString artDir() const { return dir.filePath("playlist-art"); }
    QStringList files() const { return QDir(artDir()).entryList(QDir::Files); }
    bool setPhoto(const QString &id, const QByteArray &data) { return testutil::await(store->setPhotoArt(id, data)); }
};

} // namespace

// The longer side is limited to 2000 and the other follows in proportion: 3000 x 1500 becomes 2000
// x 1000. Smaller pictures are not enlarged. A JPEG that already fits comes back byte for byte,
// avoiding a second lossy encoding, while a PNG is encoded anew even when its size is right.
TEST(StemPlaylistCoverJpeg, SizesAndFormats) {
    const QByteArray smallJpeg = encoded(1200, 800, "JPEG");
    struct Case {
        const char *what;
        QByteArray picture;
        QSize size; // invalid: no JPEG
        bool sameBytes;
    } cases[] = {
        {"large JPEG", encoded(3000, 1500, "JPEG"), {2000, 1000}, false},
        {"tall large PNG", encoded(1001, 3000, "PNG"), {667, 2000}, false},   // 667.33 rounds down
        {"a half rounds up", encoded(4000, 1001, "PNG"), {2000, 501}, false}, // 500.5
        {"JPEG within the size", smallJpeg, {1200, 800}, true},
        {"JPEG at exactly 2000", encoded(2000, 10, "JPEG"), {2000, 10}, true},
        {"PNG within the size", encoded(1200, 800, "PNG"), {1200, 800}, false},
        {"not a picture", "hello, this is text", {}, false},
        {"empty", {}, {}, false},
        {"JPEG start but broken", QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(100, 'x'), {}, false},
        {"too large to decode", pngClaiming(30000, 30000), {}, false},
    };
    // The limit is in megabytes and global to the process. At four bytes a pixel the 30000 x 30000
    // picture would need 3.6 GB, far above it.
    QImageReader::setAllocationLimit(200); // the process's one limit: a cover never changes it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QByteArray> jpeg = StemPlaylists::coverJpeg(c.picture);
        EXPECT_EQ(QImageReader::allocationLimit(), 200);
        if (!c.size.isValid()) {
            EXPECT_FALSE(jpeg);
            continue;
        }
        ASSERT_TRUE(jpeg);
        EXPECT_TRUE(isJpeg(*jpeg));
        EXPECT_EQ(decoded(*jpeg).size(), c.size);
        EXPECT_EQ(*jpeg == c.picture, c.sameBytes);
    }
    // Smooth scaling averages one-pixel stripes into greys; picking pixels would keep black and white.
    QImage stripes(3000, 1500, QImage::Format_Grayscale8);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.scanLine(y)[x] = x % 2 ? 255 : 0;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    stripes.save(&buffer, "PNG");
    const QImage scaled = decoded(*StemPlaylists::coverJpeg(png)).convertToFormat(QImage::Format_Grayscale8);
    int grey = 0;
    // Each target pixel covers 1.5 stripes, so averaging gives about 85 or 170, both within 64 of
    // the middle. Picked pixels would be 0 or 255 and count as none. The tenth left over allows
    // for the JPEG's own losses.
    for (int x = 0; x < scaled.width(); ++x)
        grey += qAbs(int(scaled.constScanLine(500)[x]) - 128) < 64 ? 1 : 0;
    EXPECT_GT(grey, scaled.width() * 9 / 10);
}

TEST_F(StemPlaylistCovers, PhotoReplacesTheOldFile) {
    const StemPlaylist p = store->create("P", {song("1", std::nullopt), song("2", QString("art/2"))}, {});
    EXPECT_EQ(p.thumb(artDir()), "art/2"); // automatic: the first song with artwork

    const QByteArray photo = encoded(1200, 800, "JPEG");
    ASSERT_TRUE(setPhoto(p.id, photo));
    const std::optional<QString> first = store->list(p.id)->artThumb;
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression("^local:" + QRegularExpression::escape(p.id) + "-[0-9a-f]{8}\\.jpg$")
                    .match(*first)
                    .hasMatch())
        << first->toStdString();
    ASSERT_EQ(files().size(), 1);
    QFile stored(QDir(artDir()).filePath(files()[0]));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // This JPEG is within the size limit, so the stored file must hold the very bytes that were
    // given.
    EXPECT_EQ(stored.readAll(), photo);
    EXPECT_EQ(store->list(p.id)->thumb(artDir()), first);

    ASSERT_TRUE(setPhoto(p.id, encoded(3000, 1500, "PNG")));
    const std::optional<QString> second = store->list(p.id)->artThumb;
    EXPECT_NE(second, first);
    // The first six characters are "local:", and what follows is the file's name.
    EXPECT_EQ(files(), QStringList{second->mid(6)}); // exactly one file, under the new name

    // The file disappearing shows the song's artwork without changing what is stored.
    QFile::remove(QDir(artDir()).filePath(files()[0]));
    // The thumb looks for the file each time it is asked, so a missing one changes what is shown
    // but not what is recorded.
    EXPECT_EQ(store->list(p.id)->thumb(artDir()), "art/2");
    EXPECT_EQ(store->list(p.id)->artThumb, second);
}

TEST_F(StemPlaylistCovers, SetArt) {
    const StemPlaylist p = store->create("P", {song("1", QString("art/1"))}, {});
    ASSERT_TRUE(setPhoto(p.id, encoded(100, 100, "PNG")));
    const QString local = *store->list(p.id)->artThumb;

    // Setting a cover normally removes the photo it replaces. Here old and new are the same file,
    // which must survive.
    store->setArt(p.id, local); // the same thumb keeps the file
    EXPECT_EQ(files().size(), 1);
    EXPECT_EQ(store->list(p.id)->thumb(artDir()), local);

    store->setArt(p.id, std::nullopt);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(store->list(p.id)->artThumb);
    EXPECT_EQ(store->list(p.id)->thumb(artDir()), "art/1");

    ASSERT_TRUE(setPhoto(p.id, encoded(100, 100, "PNG")));
    store->setArt(p.id, QString("art/9")); // a song's artwork replaces the photo
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(store->list(p.id)->thumb(artDir()), "art/9");

    // Deleting a playlist takes its photo along.
    ASSERT_TRUE(setPhoto(p.id, encoded(100, 100, "PNG")));
    EXPECT_EQ(files().size(), 1);
    store->deletePlaylist(p.id);
    EXPECT_TRUE(files().isEmpty());

    // The cover survives the next launch.
    const StemPlaylist q = store->create("Q", {}, {});
    store->setArt(q.id, QString("art/3"));
    // The first store is gone before the second opens the same directory, so the cover can come
    // only from what was saved.
    store.reset();
    store = std::make_unique<StemPlaylists>(dir.path());
    EXPECT_EQ(store->list(q.id)->artThumb, "art/3");
}

TEST_F(StemPlaylistCovers, ThumbsAndFailures) {
    const StemPlaylist none = store->create("Bare", {song("1", std::nullopt)}, {});
    EXPECT_FALSE(none.thumb(artDir()));
    EXPECT_FALSE(StemPlaylist().thumb(artDir()));

    QDir().mkpath(artDir());
    // One real file lies in the folder, so the good name further down resolves and the refusals
    // are due to the names themselves. "." and ".." do exist there, but as directories.
    QFile dots(artDir() + "/x.jpg");
    ASSERT_TRUE(dots.open(QIODevice::WriteOnly));
    dots.close();
    for (const char *thumb : {"local:", "local:a/b", "local:..", "local:.", "local:missing.jpg"}) {
        SCOPED_TRACE(thumb);
        EXPECT_FALSE(LocalArt::url(thumb, artDir()));
        StemPlaylist p = none;
        p.artThumb = thumb;
        EXPECT_FALSE(p.thumb(artDir())); // falls back to song artwork, of which there is none
    }
    EXPECT_TRUE(LocalArt::url("local:x.jpg", artDir()));
    // Removed so that the folder is empty again and the checks below notice any file a refused
    // photo leaves.
    QFile::remove(artDir() + "/x.jpg");

    // Nothing is written for an unknown playlist, an id that is no file name, or data that is no picture.
    EXPECT_FALSE(setPhoto("unknown", encoded(10, 10, "PNG")));
    EXPECT_FALSE(setPhoto(none.id, "not a picture"));
    StemPlaylist slash = none;
    slash.id = "a/b";
    // This puts a playlist with such an id into the store, so the photo is refused because of the
    // id and not because the playlist is unknown.
    store->restore({slash});
    EXPECT_FALSE(setPhoto("a/b", encoded(10, 10, "PNG")));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(store->list(none.id)->artThumb);

    // The playlist goes while its photo is being written: no cover, no file left behind.
    QCoro::Task<bool> writing = store->setPhotoArt(none.id, encoded(2500, 2500, "PNG"));
    store->deletePlaylist(none.id);
    EXPECT_FALSE(testutil::await(std::move(writing)));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(store->list(none.id));
}
