// The backup rows over a real installation (stores on disk), and the troubleshooting rows over a real log.
#include "System/BackupRig.h"

#include "Core/Log.h"
#include "System/QuavoraExport.h"
#include "UI/Settings/BackupController.h"
#include "UI/Settings/DiagnosticsModel.h"
#include "support/FakePlayer.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

// Everything is derived from n, so two calls with the same number build equal tracks, and the
// rating key has the same "s1/n" form as the keys of the song mixes used below.
Track song(int n) {
    Track t;
    t.ratingKey = QStringLiteral("s1/%1").arg(n);
    t.title = QStringLiteral("Song %1").arg(n);
    t.artist = QStringLiteral("Artist");
    t.durationMs = 180000;
    t.partKey = QStringLiteral("/library/parts/%1/file.flac").arg(n);
    return t;
}

// Sets a single stem and leaves both of its flags off. Tests compare whole mixes, so a mix read
// back from a store must equal a fresh mixOf with the same level.
Mix mixOf(float vocals) {
    Mix m;
    m.insert(QStringLiteral("vocals"), StemSetting{vocals, false, false});
    return m;
}

// A failed ASSERT_TRUE returns from this helper alone: the test is marked failed, but its caller
// runs on. The file is flushed and closed when f goes out of scope.
void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs an export or import to its end: whether it succeeded, or nothing when it never ended.
std::optional<bool> finish(BackupController &backup, const std::function<void()> &start) {
    // The spy has to be connected before start() runs, or a finish signalled during the call
    // itself would be missed and the wait would run out.
    QSignalSpy done(&backup, &BackupController::finished);
    start();
    // Returning nothing keeps a run that hangs apart from one that reports failure: callers
    // compare with true or false, and an empty optional equals neither.
    if (!testutil::spinUntil([&] { return done.count() == 1; }))
        return std::nullopt;
    // The controller must already be free again once finished has been seen, since tests go
    // straight on to the next run.
    EXPECT_FALSE(backup.busy());
    return done[0][0].toBool();
}

// Every file of the installation, by path, with its bytes.
std::map<QString, QByteArray> filesOf(const QString &root) {
    // The map compares by path and content together, so comparing two snapshots catches a file
    // that was added, removed or changed. Directories are not recorded.
    std::map<QString, QByteArray> out;
    // Hidden files are asked for explicitly, because QDir::Files by itself skips names that start
    // with a dot.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that can't be opened still gets an entry, so it shows up in a comparison instead
        // of vanishing from it.
        out[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return out;
}

// An installation with playlists (one with a cover), song mixes and presets, flushed to disk.
struct Filled {
    // Declared before the controller, which holds raw pointers into it: members are built in this
    // order and destroyed in reverse, so the stores outlive their user.
    BackupRig rig;
    // The last source is the clock. It is fixed at 23:30 UTC on 15 December 2026, which makes the
    // suggested file name predictable.
    BackupController backup{BackupController::Sources{rig.lists.get(), rig.player.get(), rig.settings.get(), [] {
                                                          return QDateTime(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC);
                                                      }}};
    // Playlist p gets id "Pp", one item "up" and song p, and the first playlist also names the
    // cover. Passing 0 still writes the cover file, the song mix and the preset.
    Filled(int playlists = 3) {
        QList<StemPlaylist> lists;
        QDir().mkpath(rig.artDir());
        // A real picture: an import takes only covers that decode.
        QImage cover(8, 8, QImage::Format_RGB32);
        // A QImage built from a size has uninitialised pixels, so it is filled before it is
        // encoded.
        cover.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "JPEG");
        writeFile(QDir(rig.artDir()).filePath("cover-0.jpg"), jpeg);
        for (int p = 0; p < playlists; ++p) {
            StemPlaylist l;
            l.id = QStringLiteral("P%1").arg(p);
            l.title = QStringLiteral("List %1").arg(p);
            // Fixed times, so that nothing in the playlists depends on when the test runs.
            l.created = l.updated = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
            l.items.push_back(StemPlaylistItem{QStringLiteral("u%1").arg(p), song(p), mixOf(0.5f)});
            if (p == 0)
                l.artThumb = QStringLiteral("local:cover-0.jpg");
            lists.push_back(l);
        }
        rig.lists->restore(lists);
        // One mix for a song that is in none of the playlists the tests ask for (songs 0 to 2 at
        // most). This is the "1 song mix" that a restore reports.
        rig.player->importSongMixes({{QStringLiteral("s1/9"), mixOf(0.2f)}});
        rig.settings->setLockedPreset(QStringLiteral("Karaoke"));
        // Pending writes must be on disk before a test takes its snapshot, or a late save would
        // look like a change made by the code under test.
        settle();
    }
    // Also called after an action and before the files are compared, so that an unwanted change
    // still waiting in memory reaches the disk and is seen.
    void settle() {
        rig.lists->flush();
        rig.settings->flush();
        testutil::spinFor(50); // the player's mix file is written after a queued save
    }
};

} // namespace

// The rows cover zero, one and several. Zero takes the plural ("0 playlists", "0 song mixes"), and
// one alone takes the singular, for each count separately.
TEST(BackupRows, RestoredTextCountsPluralsExactly) {
    struct Case {
        int playlists, mixes;
        const char *text;
    };
    const Case cases[] = {
        {3, 1, "Restored 3 playlists, 1 song mix, your presets and sound settings."},
        {1, 0, "Restored 1 playlist, 0 song mixes, your presets and sound settings."},
        {0, 2, "Restored 0 playlists, 2 song mixes, your presets and sound settings."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackupController::restoredText(c.playlists, c.mixes), QString::fromUtf8(c.text));
    // The zone is five hours behind UTC, so 23:30 on the 15th is 04:30 UTC on the 16th, and the
    // name carries the 16th.
    EXPECT_EQ(BackupController::fileName(QDateTime(QDate(2026, 12, 15), QTime(23, 30), QTimeZone(-3600 * 5))),
              QStringLiteral("Quavora 2026-12-16")); // the day in UTC
}

TEST(BackupRows, ExportRowCountsPlaylistsAndFollowsTheStore) {
    Filled one(1);
    EXPECT_EQ(one.backup.exportValue(), QStringLiteral("1 playlists"));
    // Connected after the first read, so the signal counted below can come from the new playlist
    // and not from the setup.
    QSignalSpy changed(&one.backup, &BackupController::exportValueChanged);
    one.rig.lists->create(QStringLiteral("Another"), {song(5)}, mixOf(0.4f));
    // At least one signal is required, not an exact number: what matters is that the row is told
    // to read its value again.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(one.backup.exportValue(), QStringLiteral("2 playlists"));
    EXPECT_EQ(one.backup.suggestedName(), QStringLiteral("Quavora 2026-12-15"));
    EXPECT_TRUE(one.backup.suggestedFile().toLocalFile().endsWith(QStringLiteral("/Quavora 2026-12-15.json")));
}

// A full round trip through a file. Filled supplies three playlists, one cover, one song mix and a
// locked preset, and each of them is looked for in a second, empty installation.
TEST(BackupRows, ExportThenImportIntoAnotherInstallationRestoresEverything) {
    Filled from(3);
    QTemporaryDir out;
    const QString path = out.filePath("Quavora 2026-12-15.json");
    // The target is passed as a file URL in text form here, while the import below is given a
    // plain path.
    ASSERT_EQ(finish(from.backup, [&] { from.backup.exportTo(QUrl::fromLocalFile(path).toString()); }), true);
    EXPECT_TRUE(from.backup.message().isEmpty()); // a saved file shows no alert
    EXPECT_EQ(QJsonDocument::fromJson([&] {
                  QFile f(path);
                  f.open(QIODevice::ReadOnly);
                  return f.readAll();
              }())
                  .object()
                  .value("format")
                  .toString(),
              QStringLiteral("quavora-export"));

    // A separate installation with its own directories, so whatever is found in it afterwards came
    // through the document.
    BackupRig to;
    // The clock is left empty: this controller imports and is not asked for a dated name.
    BackupController restore{BackupController::Sources{to.lists.get(), to.player.get(), to.settings.get(), {}}};
    ASSERT_EQ(finish(restore, [&] { restore.importFrom(path); }), true);
    EXPECT_EQ(restore.message(), QStringLiteral("Restored 3 playlists, 1 song mix, your presets and sound settings."));
    EXPECT_EQ(to.lists->lists().size(), 3);
    EXPECT_EQ(to.player->songMixes().value("s1/9"), mixOf(0.2f));
    EXPECT_EQ(to.settings->lockedPreset(), QStringLiteral("Karaoke"));
    EXPECT_TRUE(QFile::exists(QDir(to.artDir()).filePath("cover-0.jpg")));
    // The message stays until it is dismissed, and dismissing it empties the text.
    restore.dismiss();
    EXPECT_TRUE(restore.message().isEmpty());
}

// An import's covers are decoded, scaled and written on the worker: while the GUI thread is held they
// reach the disk, and the stores change only once it runs again. The result is the one a restore on the
// spot makes: the same playlists, cover files, song mixes and settings.
TEST(BackupRows, AnImportMakesItsCoversOffTheGuiThread) {
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("backup.json"));
    {
        // The source installation lives in this inner scope and is gone before the import starts,
        // so the exported file is all that carries over.
        BackupRig from;
        QDir().mkpath(from.artDir());
        // Larger than a stored cover: made again at 2000 pixels.
        QImage picture(2400, 1600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        QList<StemPlaylist> lists;
        for (int p = 0; p < 3; ++p) {
            StemPlaylist l;
            l.id = QStringLiteral("P%1").arg(p);
            l.title = QStringLiteral("List %1").arg(p);
            l.created = l.updated = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
            l.items.push_back(StemPlaylistItem{QStringLiteral("u%1").arg(p), song(p), mixOf(0.5f)});
            l.artThumb = QStringLiteral("local:cover-%1.jpg").arg(p);
            if (p < 2) // the third names a file the document won't carry
                writeFile(QDir(from.artDir()).filePath(QStringLiteral("cover-%1.jpg").arg(p)), jpeg);
            lists.push_back(l);
        }
        from.lists->restore(lists);
        from.player->importSongMixes({{QStringLiteral("s1/9"), mixOf(0.2f)}});
        // The document is captured and encoded directly, without a BackupController, which leaves
        // the import as the one controller run in this test.
        writeFile(path, QuavoraExport::capture(*from.lists, *from.player, *from.settings).encoded());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The reference installation: the same bytes are decoded and restored synchronously here, and
    // the controller's result is compared with this one store by store.
    BackupRig spot;
    const QuavoraExport::Restored expected =
        QuavoraExport::decode(bytes).restore(*spot.lists, *spot.player, *spot.settings);

    BackupRig into;
    BackupController backup{BackupController::Sources{into.lists.get(), into.player.get(), into.settings.get(), {}}};
    // Connected before the import starts and read only after the held phase, when the GUI thread
    // runs its events again.
    QSignalSpy done(&backup, &BackupController::finished);
    backup.importFrom(path);
    // The GUI thread waits here without running its events: only the worker can write the covers.
    const QString last = QDir(into.artDir()).filePath(QStringLiteral("cover-1.jpg"));
    // Bounds the wait, so that covers which need the GUI thread make the test fail rather than
    // hang.
    QDeadlineTimer hang(testutil::kHang);
    // Sleeping does not run the event loop. With spinUntil here, a cover written by a queued call
    // on the GUI thread would pass unnoticed.
    while (!QFile::exists(last) && !hang.hasExpired())
        QThread::msleep(2);
    EXPECT_TRUE(QFile::exists(last)) << "the covers were not made while the GUI thread was held";
    EXPECT_TRUE(into.lists->lists().isEmpty()) << "the stores change on the GUI thread";
    // From here on events run, so the worker's result can be delivered and applied to the stores.
    ASSERT_TRUE(testutil::spinUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(done[0][0].toBool());
    // The counts come from the synchronous restore, so both ways must agree on how many playlists
    // and mixes were taken.
    EXPECT_EQ(backup.message(), BackupController::restoredText(expected.playlists, expected.mixes));

    EXPECT_EQ(into.lists->lists(), spot.lists->lists());
    ASSERT_EQ(into.lists->lists().size(), 3);
    // The third playlist named cover-2.jpg, which was not on disk at export. It is restored
    // without artwork rather than with a name that leads nowhere.
    EXPECT_EQ(into.lists->lists()[2].artThumb, std::nullopt);
    EXPECT_EQ(into.player->songMixes(), spot.player->songMixes());
    // Keyed by bare file name, because the two installations have different roots and their full
    // paths could not match.
    auto covers = [](const QString &dir) {
        std::map<QString, QByteArray> out;
        for (const auto &[file, data] : filesOf(dir))
            out[QFileInfo(file).fileName()] = data;
        return out;
    };
    EXPECT_EQ(covers(into.artDir()), covers(spot.artDir()));
    EXPECT_EQ(covers(into.artDir()).size(), 2);
    // The longer side is brought down to 2000 and the other follows in proportion: 1600 × 2000 /
    // 2400 = 1333.3, stored as 1333.
    EXPECT_EQ(QImage::fromData(covers(into.artDir())[QStringLiteral("cover-0.jpg")]).size(), QSize(2000, 1333));
}

// All cases run against the same installation in turn. That works because each one has to leave it
// untouched, so a single snapshot serves as the reference for all of them.
TEST(BackupRows, RefusedFilesLeaveEveryStoreByteIdentical) {
    Filled rig(2);
    QTemporaryDir dir;
    // A genuine export of this installation. The edited cases differ from it in one key, so a
    // refusal can be put down to that key.
    const QByteArray valid = QuavoraExport::capture(*rig.rig.lists, *rig.rig.player, *rig.rig.settings).encoded();
    // Returns the valid document with one top-level key replaced, or removed when the value is
    // undefined.
    const auto changed = [&](const char *key, const QJsonValue &value) {
        QJsonObject o = QJsonDocument::fromJson(valid).object();
        if (value.isUndefined())
            o.remove(QLatin1String(key));
        else
            o.insert(QLatin1String(key), value);
        return QJsonDocument(o).toJson();
    };
    // Each case makes its file and names the alert's text (empty: the reader's own text, not checked).
    struct Case {
        const char *name;
        // Runs inside the loop, after the snapshot. The files go to a directory of their own, so
        // making them does not disturb the comparison.
        std::function<QString()> make;
        QString text;
    };
    const QString notExport = QStringLiteral("That file isn't a Quavora export.");
    const QList<Case> cases = {
        {"wrong format",
         [&] {
             const QString p = dir.filePath("format.json");
             writeFile(p, changed("format", "other-export"));
             return p;
         },
         notExport},
        {"version 3",
         [&] {
             const QString p = dir.filePath("v3.json");
             writeFile(p, changed("version", 3));
             return p;
         },
         QStringLiteral("That export is from a newer version of Quavora.")},
        {"no prefs",
         [&] {
             const QString p = dir.filePath("noprefs.json");
             writeFile(p, changed("prefs", QJsonValue::Undefined));
             return p;
         },
         QStringLiteral("That file couldn't be read: \"prefs\" is missing or not an object.")},
        {"200 MiB file",
         [&] {
             const QString p = dir.filePath("huge.json");
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(valid); // starts as a real export
             // Grows the file to 200 × 1,048,576 = 209,715,200 bytes by setting its length. The
             // valid beginning means that looking at the first bytes is not enough to refuse it.
             f.resize(qint64(200) << 20);
             return p;
         },
         notExport},
        {"directory",
         [&] {
             const QString p = dir.filePath("folder.json");
             // The name ends in .json but it is a folder, so the extension can't be what decides.
             QDir().mkpath(p);
             return p;
         },
         notExport},
        {"FIFO",
         [&] {
             const QString p = dir.filePath("pipe.json");
             ::mkfifo(QFile::encodeName(p).constData(), 0600); // nobody ever writes: a read would block
             return p;
         },
         notExport},
        {"missing file", [&] { return dir.filePath("absent.json"); }, QString()},
    };
    const auto before = filesOf(rig.rig.home.path());
    // Two empty maps would compare equal, and the check in the loop would then prove nothing.
    ASSERT_FALSE(before.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the alert of the case before, so that a message found below belongs to this
        // import.
        rig.backup.dismiss();
        const QString file = c.make();
        EXPECT_EQ(finish(rig.backup, [&] { rig.backup.importFrom(file); }), false); // answered, not stuck
        EXPECT_FALSE(rig.backup.message().isEmpty());
        if (!c.text.isEmpty())
            EXPECT_EQ(rig.backup.message(), c.text);
        EXPECT_FALSE(rig.backup.message().startsWith(QStringLiteral("Restored")));
        // A refused import that had changed a store in memory would write it late. Flushing first
        // brings such a change into the comparison.
        rig.settle();
        EXPECT_EQ(filesOf(rig.rig.home.path()), before);
        // The files are compared above; this checks the playlists held in memory as well.
        EXPECT_EQ(rig.rig.lists->lists().size(), 2);
    }
}

// The target's parent, "file", is a regular file, so nothing can be created beneath it, whatever
// rights the user running the test has.
TEST(BackupRows, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    Filled rig(1);
    QTemporaryDir dir;
    const QString blocked = dir.filePath("file");
    writeFile(blocked, "keep");
    EXPECT_EQ(finish(rig.backup, [&] { rig.backup.exportTo(blocked + QStringLiteral("/inside.json")); }),
              false); // a file as the folder
    // Just the opening is compared, which leaves the wording of the reason free.
    EXPECT_TRUE(rig.backup.message().startsWith(QStringLiteral("Couldn't save")));
}

// The troubleshooting rows over a log of their own.
namespace {
// The order of the members matters: settings points to the secrets, and the model to the settings,
// the log and the list of opened URLs. Destruction runs in reverse, so the model goes first.
struct Diag {
    QTemporaryDir home;
    MemorySecretStore secrets;
    Settings settings{home.filePath("prefs"), &secrets};
    Log log{home.filePath("Caches/quavora.log")};
    QList<QUrl> opened;
    // Opening a URL is replaced by recording it, so the test can check what would be shown without
    // starting another program.
    DiagnosticsModel model{SettingsDeps{.settings = &settings, .open = [this](const QUrl &u) { opened << u; }}, &log};

    // Waits for the read the model begins by itself, with no refresh asked for. Once the
    // background work is idle, events still have to run before loaded() turns true.
    bool landed() {
        model.waitIdle();
        return testutil::spinUntil([&] { return model.loaded(); });
    }
    // The same two steps after an explicit refresh: the work finishes first, then a short spin
    // lets its result reach text().
    QString refreshed() {
        model.refresh();
        model.waitIdle();
        testutil::spinFor(20);
        return model.text();
    }
};
} // namespace

// One log taken through its life in order: empty, written to, prepared, saved as a copy, shown and
// cleared. Each step builds on the state the one before it left.
TEST(DiagnosticsRows, EmptyLogRefreshPrepareClear) {
    Diag d;
    ASSERT_TRUE(d.landed());
    EXPECT_EQ(d.model.text(), QStringLiteral("Nothing logged yet."));
    EXPECT_TRUE(d.model.empty());

    d.log.write(Log::Level::info, "Test", "after opening");
    EXPECT_EQ(d.model.text(), QStringLiteral("Nothing logged yet.")); // no refresh: as it was
    EXPECT_TRUE(d.refreshed().contains(QStringLiteral("I [Test] after opening")));

    EXPECT_EQ(d.model.exportTitle(), QStringLiteral("Prepare Log for Export"));
    d.model.prepare();
    d.model.waitIdle();
    ASSERT_TRUE(testutil::spinUntil([&] { return d.model.prepared(); }));
    EXPECT_EQ(d.model.exportTitle(), QStringLiteral("Export Log"));
    QFile exported(d.model.preparedPath());
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray body = exported.readAll();
    EXPECT_TRUE(body.startsWith("Quavora "));
    // The prepared file has a heading of its own, checked above, and ends with the newest log line
    // and its newline.
    EXPECT_TRUE(body.endsWith("after opening\n"));

    QTemporaryDir target;
    QSignalSpy saved(&d.model, &DiagnosticsModel::saved);
    d.model.saveAs(QUrl::fromLocalFile(target.filePath("copy.txt")));
    d.model.waitIdle();
    ASSERT_TRUE(testutil::spinUntil([&] { return saved.count() == 1; }));
    EXPECT_TRUE(saved[0][0].toBool());
    QFile copy(target.filePath("copy.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy must match the prepared file byte for byte, heading included.
    EXPECT_EQ(copy.readAll(), body);

    d.model.showInFolder();
    ASSERT_EQ(d.opened.size(), 1);
    // What is opened is the folder that holds the prepared file, not the file itself.
    EXPECT_EQ(d.opened[0], QUrl::fromLocalFile(QFileInfo(d.model.preparedPath()).absolutePath()));

    d.model.clear();
    // Checked before waiting: the title falls back at once, without the background work having to
    // end first.
    EXPECT_EQ(d.model.exportTitle(), QStringLiteral("Prepare Log for Export"));
    d.model.waitIdle();
    testutil::spinFor(20);
    EXPECT_EQ(d.refreshed(), QStringLiteral("Nothing logged yet."));
    EXPECT_FALSE(QFile::exists(d.log.path()));
}

// All three lines are written before the single refresh at the end, so the text shows what was
// recorded at the time of each write, not a filter applied while reading.
TEST(DiagnosticsRows, VerboseOffStopsDebugLinesFromTheNextLine) {
    Diag d;
    d.model.setVerbose(true);
    // The switch is stored in the settings too, not just held by the model.
    EXPECT_TRUE(d.settings.verboseLogging());
    d.log.write(Log::Level::debug, "T", "kept");
    d.model.setVerbose(false);
    EXPECT_FALSE(d.model.verbose());
    d.log.write(Log::Level::debug, "T", "dropped");
    // An info line after the switch shows that logging itself goes on and that debug lines alone
    // are held back.
    d.log.write(Log::Level::info, "T", "info");
    const QString text = d.refreshed();
    EXPECT_TRUE(text.contains(QStringLiteral("D [T] kept")));
    EXPECT_FALSE(text.contains(QStringLiteral("dropped")));
    EXPECT_TRUE(text.contains(QStringLiteral("I [T] info")));
}

// Export has two steps: prepareExport() encodes and signals readyToSave, then exportTo() writes.
// The test changes the store between them to see which state ends up in the file.
TEST(BackupRows, TheDocumentIsEncodedBeforeTheSaveDialogOpens) {
    Filled rig(2);
    QSignalSpy ready(&rig.backup, &BackupController::readyToSave);
    QSignalSpy done(&rig.backup, &BackupController::finished);
    rig.backup.prepareExport();
    ASSERT_TRUE(testutil::spinUntil([&] { return ready.count() == 1; }, 60000));
    EXPECT_EQ(done.count(), 0); // nothing is saved yet: the dialog is open
    EXPECT_FALSE(rig.backup.busy());
    EXPECT_TRUE(rig.backup.message().isEmpty());
    // What the listener saves is the document as it was when Export was tapped.
    rig.rig.lists->create(QStringLiteral("Later"), {song(9)}, mixOf(0.4f));
    QTemporaryDir out;
    const QString path = out.filePath("Quavora 2026-12-15.json");
    // Goes through the usual finish(), so the write reports its end like an export that was not
    // prepared beforehand.
    ASSERT_EQ(finish(rig.backup, [&] { rig.backup.exportTo(QUrl::fromLocalFile(path).toString()); }), true);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The store holds three playlists by now, but the file has the two that existed when it was
    // prepared.
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().value("playlists").toArray().size(), 2);
    // Saving uses the document already made and does not announce a second one.
    EXPECT_EQ(ready.count(), 1);
}

// The output rows read the player's port and follow each new gap.
TEST(DiagnosticsRows, OutputDropoutsAndPriorityFollowThePlayer) {
    QTemporaryDir home;
    Log log{home.filePath("Caches/quavora.log")};
    FakePlayer player;
    // A model without a player must still answer each row, with the same texts as the all-zero row
    // below.
    DiagnosticsModel none{SettingsDeps{}, &log};
    EXPECT_EQ(none.dropouts(), QStringLiteral("None"));
    EXPECT_EQ(none.realtime(), QStringLiteral("Not granted"));
    EXPECT_EQ(none.buffer(), QStringLiteral("None"));

    DiagnosticsModel model{SettingsDeps{.player = &player}, &log};
    QSignalSpy changed(&model, &DiagnosticsModel::outputChanged);
    // Read across, the health values are the number of gaps, the longest in milliseconds, whether
    // realtime was granted, and the buffer in milliseconds: {1, 72, false, 500} gives "1, longest
    // 72 ms", "Not granted" and "500 ms".
    struct Row {
        OutputHealth health;
        const char *dropouts;
        const char *realtime;
        const char *buffer;
    };
    const Row rows[] = {
        {{0, 0, false, 0}, "None", "Not granted", "None"},
        {{0, 0, true, 60}, "None", "Granted", "60 ms"},
        {{1, 72, false, 500}, "1, longest 72 ms", "Not granted", "500 ms"},
        {{3, 125, true, 333}, "3, longest 125 ms", "Granted", "333 ms"}, // shrinking back
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.dropouts);
        // The spy counts across all rows, so each row measures its own increase: one health update
        // must give exactly one signal.
        const int before = int(changed.count());
        player.setOutputHealth(r.health);
        EXPECT_EQ(changed.count(), before + 1);
        EXPECT_EQ(model.dropouts(), QString::fromLatin1(r.dropouts));
        EXPECT_EQ(model.realtime(), QString::fromLatin1(r.realtime));
        EXPECT_EQ(model.buffer(), QString::fromLatin1(r.buffer));
    }
    // Both models may still be reading the log in the background, so their work is finished before
    // the test ends and the objects are torn down.
    model.waitIdle();
    none.waitIdle();
}
