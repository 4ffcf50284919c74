/*
 * Builds listener data in a `BackupRig`, turns it into JSON bytes with `exportOf`, and feeds those
 * bytes or hand-made documents through `QuavoraExport::decode` and `restore` into a rig's lists,
 * player and settings. The results are then read back from the stores and from the cover
 * directory. `document` yields a valid minimal export that a test spoils or extends in one place,
 * so a failure points at that one change. `playlistNaming` gives the same id for the same number,
 * which lets a test import a playlist again or find it later. Restoring adds to what a rig already
 * holds, so tests about clashes fill the rig first.
 */
#include "System/BackupRig.h"

#include "Core/PlainError.h"
#include "Playback/CustomPreset.h"
#include "Plex/MediaServer.h"
#include "Plex/ServerList.h"
#include "System/BackupError.h"
#include "System/ExportDocument.h"
#include "System/QuavoraExport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The key has the same "s1/n" form that the song mixes use, and the duration carries the number
// too: song 2 is "s1/2" with 180002 ms. Two songs therefore differ in several fields, and a
// swapped pair shows up when playlists are compared.
Track song(int n) {
    Track t;
    t.ratingKey = QStringLiteral("s1/%1").arg(n);
    t.title = QStringLiteral("Song %1").arg(n);
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.durationMs = 180000 + n;
    t.partKey = QStringLiteral("/library/parts/%1/file.flac").arg(n);
    return t;
}

// Only the vocals vary. The drums stay at 0.3 with their last flag set, so a round trip also has
// to carry a stem whose flags differ from those of the vocals.
Mix mixOf(float vocals, bool muted = false) {
    Mix m;
    m.insert(QStringLiteral("vocals"), StemSetting{vocals, muted, false});
    m.insert(QStringLiteral("drums"), StemSetting{0.3f, false, true});
    return m;
}

// Exported dates have no fraction, so a stored date must lose its milliseconds before it is
// compared with a restored one: 12:00:00.750 becomes 12:00:00 UTC.
QDateTime wholeSeconds(const QDateTime &d) { return QDateTime::fromSecsSinceEpoch(d.toSecsSinceEpoch(), Qt::UTC); }

// A failed assertion in here returns from this helper only; the calling test goes on and fails at
// its later checks. The file is closed when `f` goes out of scope, so the data can be read as soon
// as the call returns.
void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that can't be opened reads as empty, the same as a file with no bytes. Comparing with
// real picture bytes therefore fails cleanly when the file is missing, but an expected empty
// result would not prove that the file exists.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text that doesn't parse gives an empty object, so the checks on its members fail one by one
// instead of stopping the test here.
QJsonObject objectOf(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

QByteArray exportOf(BackupRig &rig) { return QuavoraExport::capture(*rig.lists, *rig.player, *rig.settings).encoded(); }

// A minimal valid document with `change` applied to its members.
QByteArray document(const std::function<void(QJsonObject &)> &change = {}) {
    // "songMixes" and "playlistArt" are left out on purpose: a document without them still
    // decodes, while one without "format", "prefs" or "playlists" is refused. Removing a member
    // here would make the refusal cases in the decode table fail for the wrong reason.
    QJsonObject o{{"format", "quavora-export"},
                  {"version", 2},
                  {"exported", "2026-05-01T12:00:00Z"},
                  {"playlists", QJsonArray()},
                  {"prefs", QJsonObject()}};
    // The default argument is an empty function, and calling one of those throws, so it is tested
    // first.
    if (change)
        change(o);
    return QJsonDocument(o).toJson();
}

// A small real JPEG: covers are taken only when they are pictures.
QByteArray jpegBytes(QRgb colour = 0xff3366) {
    // This pixel format ignores alpha, so colours may be given as 0xff0000 or 0xffff0000 alike.
    // Different colours give different files. JPEG loses detail, which is why tests compare the
    // encoded bytes and not the pixels.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    picture.save(&out, "JPEG");
    return out.data();
}

// An incoming playlist whose cover is the file `cover`.
QJsonObject playlistNaming(const QString &cover, int n = 1) {
    // The number is padded to twelve digits, so 1 ends in 000000000001. Callers that need only the
    // id pass an empty cover name, since the cover has no part in it.
    return QJsonObject{{"id", QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                       {"title", QStringLiteral("Covered %1").arg(n)},
                       {"items", QJsonArray()},
                       {"created", "2026-05-01T12:00:00Z"},
                       {"updated", "2026-05-01T12:00:00Z"},
                       {"artThumb", QString("local:" + cover)}};
}

// Replaces the whole "prefs" object, so the document holds just the preferences given and the ones
// it leaves out can be checked for staying as they were.
QByteArray withPrefs(const QJsonObject &prefs) {
    return document([&](QJsonObject &o) { o.insert("prefs", prefs); });
}

} // namespace

TEST(Backup, EmptyStoresExportEmptyCollectionsAndImportCountsNothing) {
    QByteArray bytes;
    {
        // The exporting rig is gone before the importing one is made; only `bytes` passes between
        // them.
        BackupRig from;
        bytes = exportOf(from);
    }
    const QJsonObject o = objectOf(bytes);
    EXPECT_EQ(o.value("playlists"), QJsonArray());
    EXPECT_EQ(o.value("songMixes"), QJsonObject());
    EXPECT_EQ(o.value("playlistArt"), QJsonObject());
    EXPECT_EQ(o.value("format"), "quavora-export");
    EXPECT_EQ(o.value("version"), 2);
    // Ten preferences are written although none was set here, as many as the round trip below
    // sets. Exporting a further one means raising this number.
    EXPECT_EQ(o.value("prefs").toObject().size(), 10);

    BackupRig into;
    // A fresh rig already holds -12, so without this change the check for -12 below would pass
    // even if the import had left the preferences alone.
    into.settings->setKaraokeSoftDb(-3);
    const auto restored = QuavoraExport::decode(bytes).restore(*into.lists, *into.player, *into.settings);
    // The first number counts playlists and the second counts song mixes, as the 3 and 2 of the
    // round trip show.
    EXPECT_EQ(restored, (QuavoraExport::Restored{0, 0}));
    EXPECT_TRUE(into.lists->lists().isEmpty());
    EXPECT_TRUE(into.player->songMixes().isEmpty());
    EXPECT_EQ(into.settings->karaokeSoftDb(), -12); // the preferences still apply
    // With no covers to write, the import doesn't even create their directory.
    EXPECT_FALSE(QDir(into.artDir()).exists());
}

TEST(Backup, RoundTripKeepsStoresWithWholeSecondDatesAndSortedKeys) {
    const QByteArray cover = jpegBytes();
    QList<StemPlaylist> expected;
    QHash<QString, Mix> mixes{{"s1/1", mixOf(0.5f)}, {"s1/2", mixOf(1.0f, true)}};
    QByteArray bytes;
    {
        // -20 for `karaokeSoftDb` differs from the -12 of a fresh rig, so finding it in the second
        // rig proves that it travelled in the document. New exported preferences belong in this
        // block and in the matching checks at the end.
        BackupRig from;
        from.settings->setStemQuality(StemQuality::Saver);
        from.settings->setKeepStemMix(false);
        from.settings->setKaraokeVocals(1);
        from.settings->setKaraokeSoftDb(-20);
        from.settings->setPlaybackSpeed(1.25);
        from.settings->setDownloadsWifiOnly(false);
        CustomPreset::add(*from.settings, "Mine", mixOf(0.4f));
        from.settings->setPresetOrder("c:Mine\nb:Full Mix");
        from.settings->setHiddenPresets("b:Karaoke");
        from.settings->setLockedPreset("c:Mine");

        // The three playlists stand for the three kinds of cover: a local file that exists, a
        // picture on the server, and a local name with no file behind it. Only the first can put
        // picture data in the document.
        const StemPlaylist a = from.lists->create("Covered", {song(1), song(2)}, mixOf(0.6f));
        const StemPlaylist b = from.lists->create("Thumbed", {song(3)}, {});
        const StemPlaylist c = from.lists->create("Lost cover", {song(4)}, {});
        QDir().mkpath(from.artDir());
        writeFile(QDir(from.artDir()).filePath("cover-a.jpg"), cover);
        from.lists->setArt(a.id, QStringLiteral("local:cover-a.jpg"));
        from.lists->setArt(b.id, QStringLiteral("/library/metadata/3/thumb"));
        from.lists->setArt(c.id, QStringLiteral("local:gone.jpg"));
        from.player->importSongMixes(mixes);
        // Taken after the covers are set, because `setArt` changes the playlists; an earlier copy
        // would lack the `artThumb` values.
        expected = from.lists->lists();
        ASSERT_EQ(expected.size(), 3);
        // Without milliseconds in the stored date, cutting to whole seconds would change nothing
        // and the date comparison below would prove nothing about it.
        ASSERT_NE(expected[0].created.time().msec(), 0);

        bytes = exportOf(from);
        from.lists->flush();
    }

    // Sorted members at the top level, dates as UTC text in whole seconds, and only the one cover.
    QStringList order;
    // The raw text is scanned because a parsed `QJsonObject` sorts its keys itself and would hide
    // the order in the file. Top-level members are indented by four spaces, so the name starts at
    // index 5. For "format" the closing quote is at 11, and 11 - 5 gives its six characters.
    for (const QByteArray &line : bytes.split('\n'))
        if (line.startsWith("    \"") && !line.startsWith("     "))
            order << QString::fromUtf8(line.mid(5, line.indexOf('"', 5) - 5));
    EXPECT_EQ(order, QStringList({"exported", "format", "playlistArt", "playlists", "prefs", "songMixes", "version"}));
    const QJsonObject o = objectOf(bytes);
    EXPECT_EQ(o.value("playlistArt").toObject().keys(), QStringList({"cover-a.jpg"}));
    const QJsonObject first = o.value("playlists").toArray().at(0).toObject();
    // Pins the written form: no fraction, and a trailing Z for UTC. Decoding refuses a date
    // without a zone, so an export that dropped the Z could not be read back.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(first.value("created").toString())
                    .hasMatch())
        << first.value("created").toString().toStdString();
    // The first playlist is the one created and changed last. Its cover name is still written
    // though the file is missing; it is the import that drops the name.
    EXPECT_EQ(o.value("playlists").toArray().at(0).toObject().value("artThumb"), "local:gone.jpg");

    BackupRig into;
    const auto restored = QuavoraExport::decode(bytes).restore(*into.lists, *into.player, *into.settings);
    EXPECT_EQ(restored, (QuavoraExport::Restored{3, 2}));
    // Brings the expected playlists to what a restore can give back. Both dates are only cut to
    // seconds, so an import that stamped `updated` with the current time would fail the comparison
    // below.
    for (StemPlaylist &p : expected) {
        p.created = wholeSeconds(p.created);
        p.updated = wholeSeconds(p.updated);
        // A local cover the document does not carry comes back as none: that name may be another's file.
        if (p.artThumb == QStringLiteral("local:gone.jpg"))
            p.artThumb.reset();
    }
    // Compares whole lists, so the order of the playlists must survive as well as their content.
    EXPECT_EQ(into.lists->lists(), expected);
    EXPECT_EQ(into.player->songMixes(), mixes);
    EXPECT_EQ(readFile(QDir(into.artDir()).filePath("cover-a.jpg")), cover);
    EXPECT_EQ(QDir(into.artDir()).entryList(QDir::Files), QStringList({"cover-a.jpg"}));
    EXPECT_EQ(into.settings->stemQuality(), StemQuality::Saver);
    EXPECT_FALSE(into.settings->keepStemMix());
    EXPECT_EQ(into.settings->karaokeVocals(), 1);
    EXPECT_EQ(into.settings->karaokeSoftDb(), -20);
    EXPECT_DOUBLE_EQ(into.settings->playbackSpeed(), 1.25);
    EXPECT_FALSE(into.settings->downloadsWifiOnly());
    EXPECT_EQ(CustomPreset::load(*into.settings), QList<CustomPreset>({CustomPreset{"Mine", mixOf(0.4f)}}));
    EXPECT_EQ(into.settings->presetOrder(), "c:Mine\nb:Full Mix");
    EXPECT_EQ(into.settings->hiddenPresets(), "b:Karaoke");
    EXPECT_EQ(into.settings->lockedPreset(), "c:Mine");

    // The playlists store read back from its own file holds the same.
    into.lists->flush();
    // A second store on the same directory sees only what is on disk. The flush has to come first,
    // or this would depend on when the first store happened to save.
    StemPlaylists reread(into.support);
    EXPECT_EQ(reread.lists(), expected);
}

TEST(Backup, DecodeTellsForeignNewerAndUnreadableDocumentsApart) {
    // `readerError` stands for a `PlainError` that is not a `BackupError`: the document claims to
    // be an export, or can't even be asked, but its content is malformed.
    enum Outcome { read, notAnExport, newer, readerError };
    struct Case {
        const char *name;
        QByteArray bytes;
        Outcome outcome;
    };
    // The inner lambda copies `v`, so it doesn't depend on the outer call's parameter.
    const auto version = [](int v) { return document([v](QJsonObject &o) { o.insert("version", v); }); };
    const QList<Case> cases{
        {"foreign v9", document([](QJsonObject &o) {
             // Both the format and the version are wrong here, and the answer must be that it is
             // no export. The format is therefore judged before the version; the other order would
             // tell someone with a foreign file to get a newer program.
             o.insert("format", "x");
             o.insert("version", 9);
         }),
         notAnExport},
        {"v3", version(3), newer},
        {"v2", version(2), read},
        {"v1", version(1), read},
        {"v0", version(0), read},
        {"no format", document([](QJsonObject &o) { o.remove("format"); }), readerError},
        {"no prefs", document([](QJsonObject &o) { o.remove("prefs"); }), readerError},
        {"no playlists", document([](QJsonObject &o) { o.remove("playlists"); }), readerError},
        {"version as text", document([](QJsonObject &o) { o.insert("version", "2"); }), readerError},
        {"version 2.5", document([](QJsonObject &o) { o.insert("version", 2.5); }), readerError},
        {"date May 1", document([](QJsonObject &o) { o.insert("exported", "May 1"); }), readerError},
        {"date without zone", document([](QJsonObject &o) { o.insert("exported", "2026-05-01T12:00:00"); }),
         readerError},
        {"playlist date May 1", document([](QJsonObject &o) {
             // Everything else in this playlist is valid, so the refusal can come only from its
             // "created" text. One bad date inside a playlist fails the whole document instead of
             // dropping that playlist.
             o.insert("playlists", QJsonArray{QJsonObject{{"id", "A"},
                                                          {"title", "t"},
                                                          {"items", QJsonArray()},
                                                          {"created", "May 1"},
                                                          {"updated", "2026-05-01T12:00:00Z"}}});
         }),
         readerError},
        {"songMixes a list", document([](QJsonObject &o) { o.insert("songMixes", QJsonArray()); }), readerError},
        {"playlistArt of numbers", document([](QJsonObject &o) {
             // A cover must be text. A number fails the decode, whereas text that is not proper
             // Base64 passes it and is skipped during the restore, as the cover tests below show.
             o.insert("playlistArt", QJsonObject{{"a", 1}});
         }),
         readerError},
        {"not JSON", QByteArray("{\"format\": "), readerError},
        {"a list", QByteArray("[]"), readerError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            QuavoraExport::decode(c.bytes);
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            EXPECT_EQ(c.outcome, read);
        } catch (const BackupError &e) {
            // Handlers are tried in order, so a `BackupError` is judged by its kind here and does
            // not reach the `PlainError` handler. A row expecting `read` or `readerError` fails
            // this check whichever kind arrives, because the right-hand side is one of the other
            // two.
            EXPECT_EQ(c.outcome, e.kind() == BackupError::Kind::notAnExport ? notAnExport : newer);
            EXPECT_EQ(e.message(), c.outcome == notAnExport ? "That file isn't a Quavora export."
                                                            : "That export is from a newer version of Quavora.");
        } catch (const PlainError &e) {
            EXPECT_EQ(c.outcome, readerError) << e.message().toStdString();
        }
    }
}

TEST(Backup, PresetsMergeByNameAndUnreadableTextChangesNothing) {
    BackupRig rig;
    CustomPreset::add(*rig.settings, "A", mixOf(0.1f));
    CustomPreset::add(*rig.settings, "B", mixOf(0.2f));
    CustomPreset::add(*rig.settings, "C", mixOf(0.3f));
    const QString before = rig.settings->presets();

    // Broken preset text is not an error for the import: `restore` returns normally and the three
    // presets stay byte for byte the same.
    QuavoraExport::decode(withPrefs({{"presets", "not json ["}})).restore(*rig.lists, *rig.player, *rig.settings);
    EXPECT_EQ(rig.settings->presets(), before);

    const QList<CustomPreset> incoming{{"B", mixOf(0.7f)}, {"D", mixOf(0.9f)}};
    QJsonArray array;
    for (const CustomPreset &p : incoming)
        array.push_back(p.toJson());
    // The "presets" preference is a string that itself contains JSON, so the array is turned into
    // text before it goes into the document.
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    QuavoraExport::decode(withPrefs({{"presets", text}})).restore(*rig.lists, *rig.player, *rig.settings);
    QStringList names;
    for (const CustomPreset &p : CustomPreset::load(*rig.settings))
        names << p.name;
    // The listener's B gives way to the incoming one and moves to the end. A and C keep their
    // places, and the incoming presets follow in their own order, so A, B, C plus B, D gives A, C,
    // B, D.
    EXPECT_EQ(names, QStringList({"A", "C", "B", "D"}));
    // Index 2 is B, and 0.7 is the incoming level; the old B had 0.2.
    EXPECT_EQ(CustomPreset::load(*rig.settings).at(2).mix, mixOf(0.7f));
}

TEST(Backup, EmptyOrderIsKeptEmptyHidingAndLockClearAndAnUnknownQualityIsIgnored) {
    BackupRig rig;
    rig.settings->setPresetOrder("c:A\nc:B");
    rig.settings->setHiddenPresets("c:B");
    rig.settings->setLockedPreset("c:A");
    rig.settings->setStemQuality(StemQuality::Standard);
    // Empty text means different things by key. For the order it is ignored, while for hiding and
    // for the lock it is a real value that clears what was set. `keepStemMix` is there to show
    // that an ignored entry doesn't stop the others from being applied.
    QuavoraExport::decode(withPrefs({{"presetOrder", ""},
                                     {"hiddenPresets", ""},
                                     {"lockedPreset", ""},
                                     {"stemQuality", "Ultra"},
                                     {"keepStemMix", false}}))
        .restore(*rig.lists, *rig.player, *rig.settings);
    EXPECT_EQ(rig.settings->presetOrder(), "c:A\nc:B");
    EXPECT_EQ(rig.settings->hiddenPresets(), "");
    EXPECT_EQ(rig.settings->lockedPreset(), "");
    EXPECT_EQ(rig.settings->stemQuality(), StemQuality::Standard);
    EXPECT_FALSE(rig.settings->keepStemMix());

    // An empty "prefs" changes no preference.
    QuavoraExport::decode(withPrefs({})).restore(*rig.lists, *rig.player, *rig.settings);
    EXPECT_EQ(rig.settings->presetOrder(), "c:A\nc:B");
    EXPECT_FALSE(rig.settings->keepStemMix());
}

TEST(Backup, OnlyPlainNamesWithStrictBase64BecomeCoverFiles) {
    BackupRig rig;
    const QByteArray jpeg = jpegBytes();
    const QString b64 = QString::fromLatin1(jpeg.toBase64());
    // The first four names are empty, hold a slash or are directory names, and their data is good.
    // The next three have good names, but a line break, a leading blank or a star in the text. A
    // lenient decoder skips such characters and would still produce bytes, so these rows hold only
    // while the decoding is strict.
    const QJsonObject art{{"", b64},
                          {"a/b", b64},
                          {"..", b64},
                          {".", b64},
                          {"spaced.jpg", QString(b64.left(8) + "\n" + b64.mid(8))},
                          {"blank.jpg", QString(" " + b64)},
                          {"bad.jpg", QString("*" + b64.mid(1))},
                          {"good.jpg", b64}};
    QJsonArray lists;
    // Each playlist needs its own number, or two would share an id. The object iterates in key
    // order, which makes "good.jpg" number 7.
    int n = 0;
    for (auto it = art.begin(); it != art.end(); ++it)
        lists.append(playlistNaming(it.key(), ++n)); // each named by a playlist: only its name or text fails
    QuavoraExport::decode(document([&](QJsonObject &o) {
        o.insert("playlistArt", art);
        o.insert("playlists", lists);
    })).restore(*rig.lists, *rig.player, *rig.settings);
    // Hidden files are listed too, so a file whose name begins with a dot can't slip past the
    // check.
    EXPECT_EQ(QDir(rig.artDir()).entryList(QDir::Files | QDir::Hidden), QStringList({"good.jpg"}));
    EXPECT_EQ(readFile(QDir(rig.artDir()).filePath("good.jpg")), jpeg);
    // The listing above shows only files directly in the cover directory. A file written in a
    // subdirectory `a`, or as a bare `b` in the support directory, would be missed there and is
    // looked for by name.
    EXPECT_FALSE(QFile::exists(QDir(rig.support).filePath("b")));
    EXPECT_FALSE(QFile::exists(QDir(rig.artDir()).filePath("a/b")));
}

TEST(Backup, AnIncomingCoverWhoseNameIsTakenGetsAFreshOne) {
    BackupRig rig;
    // The carried cover is named "cover-a.jpg" in each call; only the playlist and the picture
    // change. That makes the owner of the name the one thing that decides where the bytes go.
    auto import = [&](const QJsonObject &playlist, const QByteArray &jpeg) {
        QuavoraExport::decode(document([&](QJsonObject &o) {
            o.insert("playlistArt", QJsonObject{{"cover-a.jpg", QString::fromLatin1(jpeg.toBase64())}});
            o.insert("playlists", QJsonArray{playlist});
        })).restore(*rig.lists, *rig.player, *rig.settings);
    };
    // The two placeholder texts keep a playlist without a cover apart from a playlist that was
    // never restored, both in the comparison and in the failure message.
    auto thumbOf = [&](int n) {
        const QString id = playlistNaming("", n).value("id").toString();
        return rig.lists->list(id) ? rig.lists->list(id)->artThumb.value_or("(none)") : QString("(no playlist)");
    };
    const QByteArray red = jpegBytes(0xff0000), blue = jpegBytes(0x0000ff), green = jpegBytes(0x00ff00);
    const QString mine = QDir(rig.artDir()).filePath("cover-a.jpg");
    import(playlistNaming("cover-a.jpg", 1), red);
    ASSERT_EQ(readFile(mine), red);

    // Another playlist naming the listener's cover file.
    import(playlistNaming("cover-a.jpg", 2), blue);
    EXPECT_EQ(readFile(mine), red) << "the listener's cover stays";
    EXPECT_EQ(thumbOf(1), "local:cover-a.jpg");
    const QString fresh = thumbOf(2);
    ASSERT_TRUE(fresh.startsWith("local:cover-a-") && fresh.endsWith(".jpg")) << fresh.toStdString();
    // "local:" has six characters, so `mid(6)` leaves the bare file name. The playlist must point
    // at the file that got the new bytes, not just at some new name.
    EXPECT_EQ(readFile(QDir(rig.artDir()).filePath(fresh.mid(6))), blue);

    // The playlist that owns the name, restored: its own cover is replaced in place.
    import(playlistNaming("cover-a.jpg", 1), green);
    EXPECT_EQ(readFile(mine), green);
    EXPECT_EQ(thumbOf(1), "local:cover-a.jpg");
    // One file for each playlist. A third would mean that restoring the owner wrote a new file and
    // left the old one behind.
    EXPECT_EQ(QDir(rig.artDir()).entryList(QDir::Files).size(), 2);
}

// Numbers from a file are kept within what the player can use.
TEST(Backup, ImportedSpeedAndLevelsAreKeptInRange) {
    struct Case {
        QJsonValue speed;
        double expectedSpeed;
    };
    // Speeds are held to 0.5 through 2.0: 0 and -4 rise to 0.5, 1e9 falls to 2.0, and 1.5 passes
    // unchanged. A new rig for each row keeps one result from standing in for the next.
    for (const Case &c : {Case{0, 0.5}, Case{1e9, 2.0}, Case{-4, 0.5}, Case{1.5, 1.5}}) {
        BackupRig rig;
        QuavoraExport::decode(withPrefs({{"playbackSpeed", c.speed}})).restore(*rig.lists, *rig.player, *rig.settings);
        EXPECT_DOUBLE_EQ(rig.settings->playbackSpeed(), c.expectedSpeed) << c.speed.toDouble();
    }
    {
        BackupRig rig;
        // Set beforehand so that a value left alone can be told from one that was reset.
        rig.settings->setPlaybackSpeed(1.5);
        QuavoraExport::decode(withPrefs({{"playbackSpeed", "nan"}})).restore(*rig.lists, *rig.player, *rig.settings);
        EXPECT_DOUBLE_EQ(rig.settings->playbackSpeed(), 1.5); // not a number: left alone
    }

    // Levels are held to 0 through 1. Unlike the speed, a level that is not a number has no
    // earlier value to keep, so it becomes 0.8.
    struct Level {
        QJsonValue level;
        float expected;
    };
    for (const Level &l : {Level{1e30, 1.0f}, Level{"nan", 0.8f}, Level{-2, 0.0f}, Level{0.25, 0.25f}}) {
        SCOPED_TRACE(l.level.toVariant().toString().toStdString());
        // The same mix goes into a playlist item, a song mix and a preset, since each of these
        // reaches its store by its own way and all three must apply the same limits.
        const QJsonObject mix{{"vocals", QJsonObject{{"level", l.level}, {"muted", false}, {"solo", false}}}};
        const QJsonObject playlist{
            {"id", "P"},
            {"title", "t"},
            {"items", QJsonArray{QJsonObject{{"uid", "u"}, {"track", song(1).toJson()}, {"mix", mix}}}},
            {"created", "2026-05-01T12:00:00Z"},
            {"updated", "2026-05-01T12:00:00Z"}};
        const QJsonArray presets{QJsonObject{{"name", "X"}, {"mix", mix}}};
        BackupRig rig;
        QuavoraExport::decode(document([&](QJsonObject &o) {
            o.insert("playlists", QJsonArray{playlist});
            o.insert("songMixes", QJsonObject{{"s1/1", mix}});
            o.insert("prefs", QJsonObject{{"presets", QString::fromUtf8(QJsonDocument(presets).toJson())}});
        })).restore(*rig.lists, *rig.player, *rig.settings);
        // Asserted rather than expected, because `at(0)` on an empty list would abort the run.
        ASSERT_EQ(rig.lists->lists().size(), 1);
        EXPECT_FLOAT_EQ(rig.lists->lists().at(0).items.at(0).mix.value("vocals").level, l.expected);
        EXPECT_FLOAT_EQ(rig.player->songMixes().value("s1/1").value("vocals").level, l.expected);
        ASSERT_EQ(CustomPreset::load(*rig.settings).size(), 1);
        EXPECT_FLOAT_EQ(CustomPreset::load(*rig.settings).at(0).mix.value("vocals").level, l.expected);
    }
}

TEST(Backup, ANonFiniteLevelFailsTheExportAndNoFileIsWritten) {
    BackupRig rig;
    // The player takes the level as it is given, so the export is what has to refuse it. JSON has
    // no way to write a value that is not a number.
    rig.player->importSongMixes({{"s1/1", mixOf(std::nanf(""))}});
    const QString path = rig.home.filePath("backup.json");
    // Building the bytes and writing them sit in one expression, so the error may come from either
    // step; what counts is that no file is left at the path.
    EXPECT_THROW(ExportDocument{exportOf(rig)}.write(path), PlainError);
    EXPECT_FALSE(QFile::exists(path));

    // The same key replaces the bad mix, and the same rig then exports normally, so a failed
    // export leaves nothing behind that blocks the next one.
    rig.player->importSongMixes({{"s1/1", mixOf(0.5f)}});
    ExportDocument{exportOf(rig)}.write(path);
    EXPECT_EQ(QuavoraExport::decode(ExportDocument::read(path).data).songMixes->value("s1/1"), mixOf(0.5f));
}

TEST(Backup, NoCredentialNorServerAddressEverReachesTheDocument) {
    BackupRig rig;
    MediaServer plexServer;
    plexServer.name = "Home";
    plexServer.url = "http://10.9.8.7:32400";
    plexServer.token = "plex-server-token-123";
    plexServer.sections = {"1"};
    // Copies the first server and changes what identifies it, so two kinds of server with
    // different addresses and tokens are stored side by side.
    MediaServer jelly = plexServer;
    jelly.id = "j1";
    jelly.kind = MediaServer::Kind::jellyfin;
    jelly.url = "https://jelly.example.net:8920";
    jelly.token = "jelly-token-456";
    ServerList::setServers(*rig.settings, {plexServer, jelly});
    rig.settings->setPlexAccountToken("account-token-789");
    rig.settings->setStemToken("stem-token-abc");
    rig.settings->setStemUrl("http://10.1.2.3:8765");
    rig.settings->setPlexUrl("http://10.4.5.6:32400");
    // Stored under its raw key with `setValue`, so the export must leave out this entry as well as
    // those that have a setter of their own.
    rig.settings->setValue("plexToken", QStringLiteral("legacy-token-def"));
    rig.lists->create("List", {song(1)}, mixOf(0.5f));
    rig.player->importSongMixes({{"s1/1", mixOf(0.5f)}});

    const QByteArray bytes = exportOf(rig);
    // The search runs over the raw bytes, so it finds a value at whatever depth it is nested.
    // Hosts and ports are looked for separately, which catches an address that was only partly
    // removed.
    for (const char *secret :
         {"plex-server-token-123", "jelly-token-456", "account-token-789", "stem-token-abc", "legacy-token-def",
          "10.9.8.7", "jelly.example.net", "10.1.2.3", "10.4.5.6", "32400", "8765", "8920"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
}

// What an import writes is held to what the program's own controls and writers store.
TEST(Backup, ImportedCoversPresetNamesAndKaraokeValuesAreCheckedAsTheProgramWritesThem) {
    BackupRig rig;
    QDir().mkpath(rig.artDir());
    const QByteArray mine = jpegBytes(0x00ff00);
    // This file lies in the cover directory without a playlist that names it. The document carries
    // a different picture under the same name, but none of its playlists names that either, so the
    // import has no reason to write it.
    writeFile(QDir(rig.artDir()).filePath("LISTENERS-1234abcd.jpg"), mine);
    const QByteArray theirs = jpegBytes();
    const QJsonObject art{{"LISTENERS-1234abcd.jpg", QString::fromLatin1(jpegBytes(0x0000ff).toBase64())},
                          {"named.jpg", QString::fromLatin1(theirs.toBase64())},
                          {"notapicture.jpg", QString::fromLatin1(QByteArray("<html>hello</html>").toBase64())}};
    const QJsonArray lists{playlistNaming("named.jpg", 1), playlistNaming("notapicture.jpg", 2)};
    // A line break inside a name becomes a blank, giving "two lines". A name made up only of
    // blanks and a line separator has nothing left and its preset is dropped.
    const QJsonArray presets{QJsonObject{{"name", "two\nlines"}, {"mix", QJsonObject()}},
                             QJsonObject{{"name", " \u2028 "}, {"mix", QJsonObject()}},
                             QJsonObject{{"name", "Plain"}, {"mix", QJsonObject()}}};
    QuavoraExport::decode(document([&](QJsonObject &o) {
        o.insert("playlistArt", art);
        o.insert("playlists", lists);
        o.insert("prefs", QJsonObject{{"presets", QString::fromUtf8(QJsonDocument(presets).toJson())},
                                      {"karaokeVocals", 7},
                                      {"karaokeSoftDb", -100}});
    })).restore(*rig.lists, *rig.player, *rig.settings);

    EXPECT_EQ(readFile(QDir(rig.artDir()).filePath("LISTENERS-1234abcd.jpg")), mine) << "no playlist names it";
    EXPECT_EQ(readFile(QDir(rig.artDir()).filePath("named.jpg")), theirs);
    EXPECT_FALSE(QFile::exists(QDir(rig.artDir()).filePath("notapicture.jpg")));
    QStringList names;
    for (const CustomPreset &p : CustomPreset::load(*rig.settings))
        names << p.name;
    EXPECT_EQ(names, QStringList({"two lines", "Plain"}));
    // An unknown vocals value is ignored, leaving the 2 of a fresh rig, while the level below is
    // moved to the nearest limit: -100 becomes -30.
    EXPECT_EQ(rig.settings->karaokeVocals(), 2) << "no control offers 7";
    EXPECT_EQ(rig.settings->karaokeSoftDb(), -30);

    // The rows run in order on one rig, so the 1 expected in the third row is what the second row
    // stored. The limits must be applied to the 64-bit number before it is narrowed: the low 32
    // bits of `INT64_MIN` are 0, which would end up at -3 instead of -30.
    const struct {
        qint64 vocals, softDb;
        int storedVocals, storedSoftDb;
    } rows[] = {
        {0, -3, 0, -3},
        {1, 5, 1, -3},
        {-1, INT64_MAX, 1, -3}, // the vocals stay as they were
        {2, INT64_MIN, 2, -30},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.vocals);
        QuavoraExport::decode(withPrefs({{"karaokeVocals", row.vocals}, {"karaokeSoftDb", row.softDb}}))
            .restore(*rig.lists, *rig.player, *rig.settings);
        EXPECT_EQ(rig.settings->karaokeVocals(), row.storedVocals);
        EXPECT_EQ(rig.settings->karaokeSoftDb(), row.storedSoftDb);
    }
}

// A backup naming the listener's own cover file without carrying it: the restored playlist gets no cover,
// and nothing done to it later touches the listener's file.
TEST(Backup, ALocalCoverTheDocumentDoesNotCarryIsDroppedNotShared) {
    BackupRig rig;
    QDir().mkpath(rig.artDir());
    const QByteArray mine = jpegBytes(0x00ff00);
    const QString mineFile = QDir(rig.artDir()).filePath("cover-a.jpg");
    writeFile(mineFile, mine);
    const StemPlaylist listeners = rig.lists->create(QStringLiteral("Mine"), {song(1)}, {});
    rig.lists->setArt(listeners.id, QStringLiteral("local:cover-a.jpg"));

    const QString b64 = QString::fromLatin1(jpegBytes(0x0000ff).toBase64());
    // In each case the incoming playlist names "cover-a.jpg", but the document has no usable
    // picture of that name: it is absent, unreadable, or not an image. All four must end the same
    // way.
    const struct {
        const char *name;
        QJsonObject art; // what the document carries
    } cases[] = {
        {"no picture at all", {}},
        {"another picture only", {{"cover-b.jpg", b64}}},
        {"not Base64", {{"cover-a.jpg", "*not base64*"}}},
        {"not a picture", {{"cover-a.jpg", QString::fromLatin1(QByteArray("<html/>").toBase64())}}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new number for each case gives a new id, so a case never restores over the playlist of
        // the one before.
        const QJsonObject incoming = playlistNaming("cover-a.jpg", ++n);
        const QString id = incoming.value("id").toString();
        QuavoraExport::decode(document([&](QJsonObject &o) {
            o.insert("playlistArt", c.art);
            o.insert("playlists", QJsonArray{incoming});
        })).restore(*rig.lists, *rig.player, *rig.settings);
        ASSERT_TRUE(rig.lists->list(id));
        EXPECT_EQ(rig.lists->list(id)->artThumb, std::nullopt);

        // Changing its cover, then deleting it, leaves the listener's cover as it was.
        rig.lists->setArt(id, QStringLiteral("s1//library/metadata/1/thumb/1"));
        // Deleting a playlist removes a local cover that no other playlist names, so this step
        // would be dangerous to the listener's file if the restored playlist had kept the name.
        rig.lists->deletePlaylist(id);
        EXPECT_EQ(readFile(mineFile), mine);
        EXPECT_EQ(rig.lists->list(listeners.id)->artThumb, QStringLiteral("local:cover-a.jpg"));
    }
}

// One file named by two playlists (a backup's two playlists with one cover): it goes with the last of them.
TEST(Backup, ACoverFileNamedTwiceGoesWithTheLastPlaylistThatNamesIt) {
    // Three ways for a playlist to stop naming its file. Each goes through `deletePlaylist` or
    // `setArt`, and both have to look at the other playlists before removing the file.
    const struct {
        const char *name;
        std::function<void(StemPlaylists &, const QString &)> letGo;
    } ways[] = {
        {"deleted", [](StemPlaylists &lists, const QString &id) { lists.deletePlaylist(id); }},
        {"automatic cover", [](StemPlaylists &lists, const QString &id) { lists.setArt(id, std::nullopt); }},
        {"a song's cover",
         [](StemPlaylists &lists, const QString &id) {
             lists.setArt(id, QStringLiteral("s1//library/metadata/2/thumb/1"));
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        BackupRig rig;
        QuavoraExport::decode(document([&](QJsonObject &o) {
            // Both playlists come in the same document, so they share the carried name. A fresh
            // name is given only when a playlist from outside the document already holds it.
            o.insert("playlistArt", QJsonObject{{"shared.jpg", QString::fromLatin1(jpegBytes().toBase64())}});
            o.insert("playlists", QJsonArray{playlistNaming("shared.jpg", 1), playlistNaming("shared.jpg", 2)});
        })).restore(*rig.lists, *rig.player, *rig.settings);
        const QString file = QDir(rig.artDir()).filePath("shared.jpg");
        ASSERT_TRUE(QFile::exists(file));
        const QString first = playlistNaming("", 1).value("id").toString();
        const QString second = playlistNaming("", 2).value("id").toString();
        // The file must outlive the first release and go at the second. Removing it at once would
        // break the other playlist's cover, and never removing it would leave unused files behind.
        way.letGo(*rig.lists, first);
        EXPECT_TRUE(QFile::exists(file)) << "the second playlist still shows it";
        EXPECT_EQ(rig.lists->list(second)->thumb(rig.artDir()), QStringLiteral("local:shared.jpg"));
        way.letGo(*rig.lists, second);
        EXPECT_FALSE(QFile::exists(file));
    }
}
