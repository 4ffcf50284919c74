/*
 * Checks how the widget snapshot and its artwork are saved to a folder on disk and read back. The
 * snapshot is stored as JSON text inside a string value of an outer JSON file, so the tests damage
 * either layer and expect an empty snapshot in return. The picture is a separate file, read only
 * when the snapshot's art field is set. Each test works in its own temporary folder, and the
 * helpers below build one fixed snapshot that serves as the expected value.
 */
#include "Shared/WidgetStore.h"
#include "support/FileText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testutil::readFile;
using testutil::writeFile;

namespace {

// Level, percent and colour are the same for each stem, so tests can find these values in the JSON
// text and replace them.
WidgetStem stem(const QString &name, bool muted = false, bool solo = false) {
    return WidgetStem{name, name.toUpper(), 0xFF7AB6, 0.9, 127, muted, solo};
}

WidgetSnapshot sample() {
    WidgetSnapshot s;
    // The quotes must survive two rounds of escaping: once in the snapshot's own JSON, and again
    // when that text becomes a string in the outer file.
    s.title = QStringLiteral("Harbour Lights \"live\"");
    s.artist = QStringLiteral("The Tidewater");
    s.mix = QStringLiteral("Karaoke");
    s.next = QStringLiteral("A Cappella");
    s.playing = true;
    s.stems = {stem("vocals", true), stem("drums")};
    return s;
}

// The defaults file holding `snapshot` as its text.
QByteArray defaults(const QByteArray &snapshot) {
    // The snapshot goes in as a string, not as a nested object, so even broken snapshot text gives
    // a well-formed outer file.
    return QJsonDocument(QJsonObject{{"widgetSnapshot", QString::fromUtf8(snapshot)}}).toJson();
}

} // namespace

TEST(WidgetStore, SavesPrivatelyAndReadsBack) {
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("group");
    WidgetSnapshot snap = sample();
    // The "group" folder does not exist yet, so save has to create it as well as the file.
    ASSERT_TRUE(WidgetStore::save(snap, dir));
    EXPECT_EQ(WidgetStore::load(dir), snap);
    // The mask keeps the owner, user, group and other bits, so a single group or other permission
    // would fail the comparison. The folder must come out as 0700 and the files below as 0600.
    EXPECT_EQ(QFile::permissions(dir) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(QFile::permissions(WidgetStore::defaultsPath(dir)) & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // No "art" key while there is no art; one once there is.
    const QJsonObject outer = QJsonDocument::fromJson(readFile(WidgetStore::defaultsPath(dir))).object();
    const QByteArray inner = outer.value("widgetSnapshot").toString().toUtf8();
    EXPECT_FALSE(inner.contains("\"art\""));
    EXPECT_FALSE(inner.contains('\n')); // compact
    snap.art = QStringLiteral("/library/metadata/7/thumb/1");
    ASSERT_TRUE(WidgetStore::save(snap, dir));
    EXPECT_EQ(WidgetStore::load(dir).art, snap.art);

    ASSERT_TRUE(WidgetStore::saveArt(QByteArray("jpeg bytes"), dir));
    EXPECT_EQ(QFile::permissions(*WidgetStore::artPath(dir)) & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_FALSE(WidgetStore::saveArt({}, dir)); // nothing encoded: the old picture stays
    EXPECT_EQ(readFile(*WidgetStore::artPath(dir)), "jpeg bytes");
}

TEST(WidgetStore, ForgivingReads) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QByteArray good = sample().toJson();
    QByteArray noPercent = good;
    // This removes the key from both stems. The check after it proves that the text was found;
    // otherwise the case would test an undamaged snapshot.
    noPercent.replace("\"percent\":127,", "");
    ASSERT_NE(noPercent, good);
    QByteArray extra = good;
    // Object keys are written in sorted order and the sample has no art, so "artist" comes first
    // and this matches only the start of the outermost object.
    extra.replace("{\"artist\"", "{\"widgetVersion\":3,\"artist\"");
    ASSERT_NE(extra, good);
    QByteArray mistyped = good;
    mistyped.replace("\"playing\":true", "\"playing\":\"yes\"");
    QByteArray fractionalColor = good;
    // 16743094 is the stem colour 0xFF7AB6 in decimal. A new colour in stem() has to be changed
    // here too.
    fractionalColor.replace("16743094", "16743094.5");
    ASSERT_NE(fractionalColor, good);
    QByteArray nullArt = good;
    nullArt.replace("{\"artist\"", "{\"art\":null,\"artist\"");

    struct Case {
        const char *name;
        std::optional<QByteArray> file; // none: no file at all
        bool readsSample;
    };
    // The failures cover each layer: no file, a bad outer file, a snapshot of the wrong type, bad
    // snapshot text, and a single bad field. One bad field voids the whole snapshot instead of
    // being replaced by a default.
    const QList<Case> cases{
        {"nothing stored", std::nullopt, false},
        {"the sample", defaults(good), true},
        {"an extra key is ignored", defaults(extra), true},
        {"null art reads as none", defaults(nullArt), true},
        {"a stem without percent", defaults(noPercent), false},
        {"a mistyped key", defaults(mistyped), false},
        {"a fractional colour", defaults(fractionalColor), false},
        {"the snapshot is bad JSON", defaults("{\"title\":"), false},
        {"the file is bad JSON", QByteArray("{\"widgetSnapshot\""), false},
        {"the snapshot is an object, not text", QByteArray("{\"widgetSnapshot\":{}}"), false},
        {"an empty file", QByteArray(), false},
        {"an oversized file", QByteArray(WidgetStore::maxDefaultsBytes + 1, ' '), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the case that has no file would read what an earlier case left behind.
        QFile::remove(WidgetStore::defaultsPath(dir));
        if (c.file)
            writeFile(WidgetStore::defaultsPath(dir), *c.file);
        EXPECT_EQ(WidgetStore::load(dir), c.readsSample ? sample() : WidgetSnapshot{});
    }
    EXPECT_EQ(WidgetStore::load(QString()), WidgetSnapshot{});
    EXPECT_FALSE(WidgetStore::artPath(QString()));
    EXPECT_FALSE(WidgetStore::save(sample(), QString()));
}

TEST(WidgetStore, SilentStems) {
    struct Case {
        const char *name;
        QList<WidgetStem> stems;
        QList<bool> silent;
    };
    // A muted stem is silent even when soloed, and once a stem is soloed, those not soloed are
    // silent too. In the last case "a" is silent through its mute, while "b" and "c" are silent
    // because "a" still counts as soloed.
    const QList<Case> cases{
        {"none soloed or muted", {stem("a"), stem("b"), stem("c")}, {false, false, false}},
        {"one muted", {stem("a", true), stem("b"), stem("c")}, {true, false, false}},
        {"two soloed", {stem("a", false, true), stem("b"), stem("c", false, true)}, {false, true, false}},
        {"soloed and muted", {stem("a", true, true), stem("b"), stem("c")}, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WidgetSnapshot snap;
        snap.stems = c.stems;
        QList<bool> got;
        for (const WidgetStem &s : c.stems)
            got << snap.silent(s);
        EXPECT_EQ(got, c.silent);
    }
}

TEST(WidgetStore, ArtIsReadOnlyWhenNamedAndWithinTheBudget) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QImage picture(900, 900, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(*WidgetStore::artPath(dir), "JPEG"));
    WidgetSnapshot snap = sample();
    // The picture is already on disk here, so the null result comes from the unset art field.
    EXPECT_TRUE(WidgetStore::loadArt(snap, dir).isNull()); // the snapshot names no artwork
    snap.art = QStringLiteral("thumb");
    EXPECT_EQ(WidgetStore::loadArt(snap, dir).size(), QSize(900, 900));

    // A picture that would take more memory than the budget is not decoded.
    QImage huge(4000, 4000, QImage::Format_RGB32);
    // At four bytes a pixel this picture needs 64,000,000 bytes decoded, against 3,240,000 for the
    // 900 x 900 one that loads.
    huge.fill(Qt::blue);
    ASSERT_TRUE(huge.save(*WidgetStore::artPath(dir), "JPEG"));
    EXPECT_TRUE(WidgetStore::loadArt(snap, dir).isNull());

    writeFile(*WidgetStore::artPath(dir), "not a picture");
    EXPECT_TRUE(WidgetStore::loadArt(snap, dir).isNull());
    QFile::remove(*WidgetStore::artPath(dir));
    EXPECT_TRUE(WidgetStore::loadArt(snap, dir).isNull());
}

// Anything may sit in the shared folder: a pipe in place of a file is refused at once, never waited on,
// and reading the artwork leaves the process's decode limit alone.
TEST(WidgetStore, APipeInPlaceOfAFileIsRefusedWithoutWaiting) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    WidgetSnapshot snap = sample();
    snap.art = QStringLiteral("thumb");
    // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
    // plain open would hang the test.
    for (const QString &path : {WidgetStore::defaultsPath(dir), *WidgetStore::artPath(dir)})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(WidgetStore::load(dir), WidgetSnapshot{});
    // The limit is one setting for the whole process, counted in megabytes. It is set to a known
    // value so the last check can tell whether loadArt changed it, after both a refused read and a
    // successful one.
    QImageReader::setAllocationLimit(200);
    EXPECT_TRUE(WidgetStore::loadArt(snap, dir).isNull());
    // The pipe has to go first, since saving the picture to this path would otherwise open the
    // pipe for writing and wait for a reader.
    QFile::remove(*WidgetStore::artPath(dir));
    QImage picture(900, 900, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(*WidgetStore::artPath(dir), "JPEG"));
    EXPECT_EQ(WidgetStore::loadArt(snap, dir).size(), QSize(900, 900));
    EXPECT_EQ(QImageReader::allocationLimit(), 200);
}
