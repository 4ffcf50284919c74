/*
 * Exercises the Log class against a real file in a temporary folder: masking of credentials, the
 * one-line record form, cutting by size, writing from threads, export, reading back, and starts
 * where the disk or the log's place misbehaves. The masking table calls a static function and
 * needs no file; the other tests each get a Log and a folder of their own from the fixture. They
 * mostly write through the Log, then read the file with plain QFile and match the lines against
 * one regular expression, so that the writer is judged without Log's own reader. Tests of cutting
 * and damage first put bytes or a pipe where the log belongs.
 */
#include "Core/Log.h"
#include "support/FileSizeLimit.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// `dir` has to stay above `log`: the log's path is built from it, and members are destroyed in
// reverse, so the Log goes before its folder does. The Caches folder does not exist at first, so a
// test that writes without fill() also relies on Log to make it.
struct LogTest : ::testing::Test {
    QTemporaryDir dir;
    Log log{dir.filePath("Caches/quavora.log")};

    // An absent file and an empty one both give empty bytes; a test that needs the difference asks
    // QFile::exists.
    QByteArray contents() const {
        QFile f(log.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QByteArray> lines() const {
        QList<QByteArray> out = contents().split('\n');
        // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last line feed, which is
        // no line. Text without a closing line feed keeps its last piece, so a torn line still
        // counts as an entry.
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    void fill(const QByteArray &bytes) {
        // fill() may run before the Log has written anything, when the folder is not there yet.
        QDir().mkpath(QFileInfo(log.path()).absolutePath());
        QFile f(log.path());
        // WriteOnly truncates, so the bytes replace the whole log. A failed ASSERT here leaves
        // only fill(); the calling test records the failure and goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

const QRegularExpression lineForm(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ([DIE]) \[([^\]]*)\] (.*)$)");

} // namespace

// Each row holds a text and what redact() has to make of it. The name, the separator and the
// quotes stay and only the value is replaced. In an Authorization header the scheme goes too:
// `Basic dXNlcg==` becomes one mark, while after `MediaBrowser` the Client field stays readable
// and Token is masked by itself.
TEST(LogRedaction, MasksCredentialValuesOnly) {
    struct Case {
        const char *in, *out;
    };
    // The rows fix where a value ends: at `&`, at white space, at the closing quote or at an
    // encoded %26, but not at an escaped quote, so `a\"b` is masked whole. In a URL only the
    // password between colon and @ goes; a user name alone or an @ in the path stays. Line breaks,
    // tabs and wide spaces between a name and its value must not hide the value.
    const Case cases[] = {
        {"GET /library/sections?X-Plex-Token=abc123&type=10", "GET /library/sections?X-Plex-Token=<redacted>&type=10"},
        {"Authorization: MediaBrowser Client=\"Quavora\", Token=\"jf-secret\"",
         "Authorization: <redacted> Client=\"Quavora\", Token=\"<redacted>\""},
        {"Authorization: Basic dXNlcg== sessionTOKEN=zz9 rest",
         "Authorization: <redacted> sessionTOKEN=<redacted> rest"},
        {"authorization: Bearer eyJhbGc.x.y", "authorization: <redacted>"},
        {"x-stem-token: s3cr3t", "x-stem-token: <redacted>"},
        {"/stems/a.flac?token=t0k&q=1", "/stems/a.flac?token=<redacted>&q=1"},
        {R"({"authToken":"abc","user":"ann"})", R"({"authToken":"<redacted>","user":"ann"})"},
        {"/Audio/1/universal?api_key=jfkey&Container=flac", "/Audio/1/universal?api_key=<redacted>&Container=flac"},
        {R"({"Username":"ann","Pw":"two words"})", R"({"Username":"ann","Pw":"<redacted>"})"},
        {R"({"CurrentPw":"a\"b","NewPw":"c"})", R"({"CurrentPw":"<redacted>","NewPw":"<redacted>"})"},
        {"password='hunter2' ok", "password='<redacted>' ok"},
        {"GET /x?u=%2Fa%3FX-Plex-Token%3Dabc123%26b=1", "GET /x?u=%2Fa%3FX-Plex-Token%3D<redacted>%26b=1"},
        {"token\tabc def", "token\t<redacted> def"},
        {"X-Plex-Token -> abc123 sent", "X-Plex-Token -> <redacted> sent"},
        {"fetch http://ann:SECRET@h:32400/a failed", "fetch http://ann:<redacted>@h:32400/a failed"},
        {"fetch https://:p%40ss@h/a", "fetch https://:<redacted>@h/a"},
        {"/Items?ApiKey=jfkey&x=1", "/Items?ApiKey=<redacted>&x=1"},
        {"apikey: jfkey next", "apikey: <redacted> next"},
        {"X-Api-Key=jfkey", "X-Api-Key=<redacted>"},
        {"token\u00a0abc def", "token\u00a0<redacted> def"},
        {"X-Plex-Token\u3000abc", "X-Plex-Token\u3000<redacted>"},
        {"fetch http://h:32400/a@b and http://ann@h/", "fetch http://h:32400/a@b and http://ann@h/"},
        {"stream started, 3 of 9 cached", "stream started, 3 of 9 cached"},
        {"X-Plex-Token:\nSECRET next", "X-Plex-Token:\n<redacted> next"},
        {"token\r\n SECRET", "token\r\n <redacted>"},
        {"X-Plex-Token%0ASECRET", "X-Plex-Token%0A<redacted>"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::redact(c.in), QString(c.out)) << c.in;
}

TEST_F(LogTest, WritesOneLinePerCallInTheLineForm) {
    log.write(Log::Level::info, "player", "play 42");
    // The tag is itself a word that redact() looks for, which shows that only the message is
    // masked.
    log.write(Log::Level::error, "token", "failed: X-Plex-Token=zzz");
    const auto ls = lines();
    // Stops the test before ls[0] and ls[1] are read from a list that is too short.
    ASSERT_EQ(ls.size(), 2);
    auto m = lineForm.match(QString::fromUtf8(ls[0]));
    ASSERT_TRUE(m.hasMatch()) << ls[0].toStdString();
    EXPECT_EQ(m.captured(1), "I");
    EXPECT_EQ(m.captured(2), "player");
    EXPECT_EQ(m.captured(3), "play 42");
    m = lineForm.match(QString::fromUtf8(ls[1]));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), "E");
    EXPECT_EQ(m.captured(2), "token"); // the tag is not masked
    EXPECT_EQ(m.captured(3), "failed: X-Plex-Token=<redacted>");
}

// A line feed in a message could otherwise start a second line that looks like a genuine record.
// Line breaks come out as \n and \r, other control characters as \x with their hex code, so U+2028
// becomes \x2028; a tab and ordinary non-ASCII letters stay. The tag gets the same treatment.
TEST_F(LogTest, ControlCharactersInAValueNeverMakeALineOfTheirOwn) {
    struct Case {
        QString tag, message, tagOut, messageOut;
    };
    // The literals are split after an escape because C++ takes every hex digit that follows:
    // "\x01c" would be the single character 0x1c. In the third row the escaped line feed survives
    // and only SECRET is masked, so the break has to be known as a separator and not taken as part
    // of the value.
    const Case cases[] = {
        {"http", "album \"A\n12-17 12:00:00.000 E [http] forged\"", "http",
         "album \"A\\n12-17 12:00:00.000 E [http] forged\""},
        {"http",
         "a\rb\x01"
         "c\x1b"
         "d\x7f"
         "e\u0085f\u2028g\th",
         "http", "a\\rb\\x01c\\x1bd\\x7fe\\x85f\\x2028g\th"},
        {"ta\ng", "X-Plex-Token:\nSECRET", "ta\\ng", "X-Plex-Token:\\n<redacted>"},
        {"play", "Ünïcode stays", "play", "Ünïcode stays"},
    };
    for (const Case &c : cases)
        log.write(Log::Level::error, c.tag, c.message);
    const auto ls = lines();
    // A line feed that got through unescaped would raise this count.
    ASSERT_EQ(ls.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto m = lineForm.match(QString::fromUtf8(ls[int(i)]));
        ASSERT_TRUE(m.hasMatch()) << ls[int(i)].toStdString();
        EXPECT_EQ(m.captured(2), cases[i].tagOut);
        EXPECT_EQ(m.captured(3), cases[i].messageOut);
    }
}

// The switch is consulted at each write. A debug line refused while it is off is not kept back for
// later, so only the middle one of the three is ever in the file.
TEST_F(LogTest, DebugLinesFollowVerboseLive) {
    log.write(Log::Level::debug, "nav", "hidden");
    log.setVerbose(true);
    log.write(Log::Level::debug, "nav", "shown");
    log.setVerbose(false);
    log.write(Log::Level::debug, "nav", "hidden again");
    const auto ls = lines();
    ASSERT_EQ(ls.size(), 1);
    EXPECT_TRUE(ls[0].endsWith(" D [nav] shown")) << ls[0].toStdString();
}

TEST_F(LogTest, CutsToTheLastQuarterMegabyteAtALineBoundary) {
    QByteArray big;
    // The number makes each line unique, so the searches below can match at one place only. The
    // loop ends just past maxBytes, which makes the next write cut.
    for (int i = 0; big.size() <= Log::maxBytes; ++i)
        big += "12-01 10:00:00.000 I [fill] line " + QByteArray::number(i) + " " + QByteArray(60, 'x') + "\n";
    fill(big);
    log.write(Log::Level::info, "after", "new line");
    const QByteArray now = contents();
    const QByteArray last = lines().last();
    // Takes off the new line and its line feed; what is left is the kept part of the old text. It
    // may be shorter than keptBytes, as the cut moves on to the start of a line.
    EXPECT_LE(now.size() - last.size() - 1, Log::keptBytes);
    // The first kept line is looked up in the old text with a line feed before it. A cut in the
    // middle of a line would leave a fragment that has none there.
    EXPECT_TRUE(big.contains(QByteArray(QByteArray("\n") + now.left(now.indexOf('\n') + 1))))
        << "kept text starts after a line feed";
    EXPECT_TRUE(now.left(now.indexOf('\n')).startsWith("12-01 10:00:00.000 I [fill] line "));
    EXPECT_TRUE(last.endsWith("I [after] new line"));
    // The kept part is the very end of the old text, so the newest lines survive without a gap.
    EXPECT_TRUE(big.endsWith(now.left(now.size() - last.size() - 1)));

    // Exactly at the limit nothing is cut.
    QByteArray edge(Log::maxBytes - 1, 'a');
    // maxBytes - 1 letters and a line feed make exactly maxBytes. The size then exceeds the limit
    // by the new line, which shows that the check looks at what is there before the write and that
    // equality does not cut.
    edge += '\n';
    fill(edge);
    log.write(Log::Level::info, "t", "m");
    EXPECT_GT(contents().size(), Log::maxBytes);

    // Without any line feed the last 256 KiB stay whole.
    fill(QByteArray(Log::maxBytes + 10, 'b'));
    log.write(Log::Level::info, "t", "m");
    // With no line start to move to, the cut falls at keptBytes exactly. The new line has no
    // letter b in it, so the count covers old bytes only.
    EXPECT_EQ(contents().count('b'), Log::keptBytes);
    EXPECT_TRUE(contents().startsWith('b'));
}

TEST_F(LogTest, ConcurrentWritersNeverInterleave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            // The message carries its number and its thread, so a lost, doubled or mixed line can
            // be told apart from a good one.
            for (int i = 0; i < 1000; ++i)
                log.write(Log::Level::info, QStringLiteral("t%1").arg(t),
                          QStringLiteral("line %1 of thread %2").arg(i).arg(t));
        });
    // The checks wait for the joins: an ASSERT returns from the test, and destroying a thread that
    // is still joinable ends the process.
    for (auto &th : threads)
        th.join();
    const auto ls = lines();
    ASSERT_EQ(ls.size(), 8000);
    std::vector<int> next(8, 0);
    for (const QByteArray &l : ls) {
        const auto m = lineForm.match(QString::fromUtf8(l));
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        // The tag "t3" gives 3. Threads may take turns in any order, but next[3] has to count 0,
        // 1, 2 and so on without a jump.
        const int t = m.captured(2).mid(1).toInt();
        ASSERT_EQ(m.captured(3), QStringLiteral("line %1 of thread %2").arg(next[t]).arg(t));
        ++next[t]; // each thread's lines in its own order
    }
}

TEST_F(LogTest, ClearDeletesTheFile) {
    log.write(Log::Level::info, "a", "b");
    ASSERT_TRUE(QFile::exists(log.path()));
    log.clear();
    EXPECT_FALSE(QFile::exists(log.path()));
    log.clear(); // no file: nothing happens
    // The next write has to make the file anew; a Log that went on writing to the deleted one
    // would leave nothing to read here.
    log.write(Log::Level::info, "a", "again");
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(LogTest, ExportWritesHeaderAndLogPrivately) {
    const QString path = log.exportLog(); // no log file yet
    EXPECT_EQ(QFileInfo(path).fileName(), "quavora-log.txt");
    // The export has a fixed name, so it may not lie directly in the temp folder that other users
    // share. It gets a folder of its own, whose permissions are checked below.
    EXPECT_FALSE(path.startsWith(QDir::tempPath() + "/quavora-log"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    const QStringList hl = text.split('\n');
    ASSERT_GE(hl.size(), 5);
    EXPECT_TRUE(hl[0].startsWith("Quavora ")) << hl[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Quavora .+ \(.+\)$)").match(hl[0]).hasMatch()) << hl[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^.+ \u00B7 .+ \u00B7 \\d+ Hz$")).match(hl[1]).hasMatch())
        << hl[1].toStdString();
    EXPECT_EQ(hl[2], "Verbose logging: off");
    EXPECT_TRUE(hl[3].startsWith("Output: "));
    EXPECT_TRUE(text.endsWith("\n\n")); // header, empty line, then an empty log
    const auto perms = QFileInfo(path).permissions();
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // These are Qt's flags, not an octal mode: 0x0070 stands for the group and 0x0007 for others.
    EXPECT_EQ(perms & 0x00FF, 0) << "no access for group and others";
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, 0);

    log.setVerbose(true);
    log.write(Log::Level::info, "app", "hello ünïcode");
    ASSERT_EQ(log.exportLog(), path); // replaces the earlier export
    // `f` was closed above, so this open looks the name up again and finds the new export.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString again = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(again.contains("\nVerbose logging: on\n"));
    EXPECT_TRUE(again.endsWith("I [app] hello ünïcode\n"));
}

TEST_F(LogTest, ReadGivesTheWholeFileOrNothing) {
    EXPECT_EQ(log.read(), QString()); // no file yet
    log.write(Log::Level::info, "T", QStringLiteral("first caf\u00E9"));
    log.write(Log::Level::error, "T", "second");
    const QString text = log.read();
    // The é takes two bytes in the file, so equality also shows that read() decodes UTF-8.
    EXPECT_EQ(text, QString::fromUtf8(contents()));
    EXPECT_TRUE(text.endsWith(QStringLiteral("E [T] second\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("first caf\u00E9")));
    log.clear();
    EXPECT_EQ(log.read(), QString());
}

TEST_F(LogTest, ReadWhileWritingSeesOnlyWholeLines) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            log.write(Log::Level::info, "W", QString(200, QLatin1Char('x')));
        done = true;
    });
    int reads = 0;
    // The second condition forces one read even when the writer is done before the loop starts.
    while (!done || reads == 0) {
        const QString text = log.read();
        ++reads;
        // Empty text is allowed, because a read can come before the first line.
        if (!text.isEmpty())
            ASSERT_TRUE(text.endsWith(QLatin1Char('\n'))) << "a torn line after " << reads << " reads";
    }
    writer.join();
}

// A line the disk takes only in part is dropped whole, and a line cut short earlier (a crash mid-write) is
// ended before the next: lines never run into each other.
TEST_F(LogTest, ALineIsWrittenWholeOrNotAtAll) {
    const struct {
        const char *name;
        QByteArray before;
        bool diskFull;
    } rows[] = {
        {"the disk takes part of the line", "12-01 10:00:00.000 I [old] whole\n", true},
        {"a line cut short earlier", "12-01 10:00:00.000 I [old] cut sh", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        fill(row.before);
        if (row.diskFull) {
            // The first text is 33 bytes long, so the file may grow to 43: the new line starts to
            // go in and is then refused. The limit ends with this block, before the next write,
            // which has to succeed.
            testutil::FileSizeLimit full(row.before.size() + 10); // ten bytes of room
            ASSERT_TRUE(full.ok());
            log.write(Log::Level::info, "lost", "a line longer than the room left");
            EXPECT_EQ(contents(), row.before) << "nothing of the refused line stays";
        }
        log.write(Log::Level::info, "next", "whole");
        const QByteArray now = contents();
        EXPECT_TRUE(now.startsWith(row.before));
        const auto m = lineForm.match(QString::fromUtf8(lines().last()));
        ASSERT_TRUE(m.hasMatch()) << now.toStdString();
        // Without a line feed after "cut sh" the two records would form one line that still
        // matches the form, but with the tag "old".
        EXPECT_EQ(m.captured(2), "next");
        EXPECT_EQ(m.captured(3), "whole");
    }
}

namespace {

// Runs `call` on a thread. A call that blocks on a pipe is freed by opening the pipe's other end, so a
// fault fails the test instead of hanging it. False when it had to be freed.
bool endsByItself(const QString &pipe, int otherEnd, const std::function<void()> &call) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        call();
        done = true;
    });
    const bool alone = testutil::holdUntil([&] { return done.load(); });
    if (!alone) {
        // `otherEnd` is the side the call is waiting for: O_RDONLY for a writer, O_WRONLY for a
        // reader. O_NONBLOCK keeps this open from blocking in turn; for O_WRONLY it fails when
        // nobody reads, hence the check of fd.
        const int fd = ::open(QFile::encodeName(pipe).constData(), otherEnd | O_NONBLOCK);
        testutil::holdUntil([&] { return done.load(); }, 1000);
        if (fd >= 0)
            ::close(fd);
    }
    // The thread uses `done` and `call` by reference, so it has to end before this function
    // returns.
    t.join();
    return alone;
}

bool isPipe(const QString &path) {
    // lstat looks at the name itself, so a link to a pipe is not taken for one, and a path that
    // does not exist gives false.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// A pipe in the log's place (or a device, or a folder) would stall the first line, before the window: it
// goes aside with a word and the log goes on in a file of its own. Read back, only a regular file is read.
TEST_F(LogTest, APipeInTheLogsPlaceIsSetAside) {
    QDir().mkpath(QFileInfo(log.path()).absolutePath());
    const QByteArray name = QFile::encodeName(log.path());
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    EXPECT_TRUE(endsByItself(log.path(), O_RDONLY, [&] { log.write(Log::Level::info, "app", "started"); }));
    const QFileInfo info(log.path());
    ASSERT_TRUE(info.isFile() && !isPipe(log.path()));
    // QDir::System is needed, as entryList leaves pipes out otherwise.
    const QStringList asides = info.dir().entryList({"quavora.log.bad-*"}, QDir::System | QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    EXPECT_TRUE(isPipe(info.dir().filePath(asides[0])));
    const auto ls = lines();
    // The note about the move comes first and the caller's own line second, so the line that met
    // the pipe is not lost.
    ASSERT_EQ(ls.size(), 2);
    const QByteArray note =
        "E [log] quavora.log was not a regular file (a pipe, a device or a folder); moved aside as ";
    EXPECT_TRUE(ls[0].endsWith(QByteArray(note + asides[0].toUtf8()))) << ls[0].toStdString();
    EXPECT_TRUE(ls[1].endsWith("I [app] started"));

    ASSERT_TRUE(QFile::remove(log.path()));
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    // A value that read() would not give, so the empty text below is known to come from the call.
    QString text = "unset";
    EXPECT_TRUE(endsByItself(log.path(), O_WRONLY, [&] { text = log.read(); }));
    EXPECT_EQ(text, QString());
    QString exported;
    EXPECT_TRUE(endsByItself(log.path(), O_WRONLY, [&] { exported = log.exportLog(); }));
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("\n\n")) << "the header alone";
    EXPECT_TRUE(isPipe(log.path())) << "reading sets nothing aside";
}

// The viewer and the export read at most readBytes, whatever grew in the log's place.
TEST_F(LogTest, ReadBackStaysWithinItsCap) {
    QByteArray big;
    // Far more than the cap, so a reader that took the whole file would fail the size check.
    for (int i = 0; big.size() <= 4 * Log::readBytes; ++i)
        big += "12-01 10:00:00.000 I [fill] line " + QByteArray::number(i) + " " + QByteArray(60, 'x') + "\n";
    fill(big);
    const QString text = log.read();
    EXPECT_LE(text.toUtf8().size(), Log::readBytes);
    EXPECT_TRUE(big.endsWith(text.toUtf8())) << "the newest lines";
    EXPECT_TRUE(text.endsWith('\n'));
    fill(big);
    QFile f(log.exportLog());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray exported = f.readAll();
    // The 1024 bytes leave room for the header, which comes on top of the capped log text.
    EXPECT_LE(exported.size(), Log::readBytes + 1024);
    EXPECT_TRUE(exported.endsWith(big.right(1000)));
}
