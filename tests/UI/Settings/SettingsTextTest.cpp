// The settings pages' texts that follow from data alone, and the machine's kind.
#include "UI/Settings/SettingsText.h"
#include "UI/Settings/DeviceName.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The name doubles as the id, so servers built with an empty name also share an empty id.
MediaServer server(MediaServer::Kind kind, const QString &name, const QString &token, const QStringList &sections) {
    MediaServer s;
    s.id = name;
    s.kind = kind;
    s.name = name;
    s.token = token;
    s.sections = sections;
    return s;
}
} // namespace

// Spaces and tabs go from both ends first, then the run of slashes at the end, with no second
// trim: " / / " becomes "/ /" and then "/ ", its space kept.
TEST(SettingsText, Clean) {
    const std::pair<QString, QString> cases[] = {
        {"  http://h:32400// \t", "http://h:32400"},
        {"///", ""},
        {"h/\n", "h/\n"},         // a line break stays, and the "/" before it
        {"\t h:8096 ", "h:8096"}, // no scheme or port is added
        {"", ""},
        {" / / ", "/ "}, // only the trailing run goes
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SettingsText::clean(in), out) << in.toStdString();
}

// The label wins over the version, and a missing version or build falls back to 1.0 or 1. A value
// that is not a string counts as missing, so the label 7 gives way to "1.2" and the number 34 to
// build 1.
TEST(SettingsText, AppVersion) {
    struct Case {
        QVariantMap info;
        QString text;
    };
    const Case cases[] = {
        {{{"QuavoraVersionLabel", "Winter Beta"}, {"QuavoraVersion", "1.2"}, {"QuavoraBuild", "34"}},
         "Winter Beta (34)"},
        {{{"QuavoraVersion", "1.2"}, {"QuavoraBuild", "34"}}, "1.2 (34)"},
        {{{"QuavoraBuild", "34"}}, "1.0 (34)"},
        {{}, "1.0 (1)"},
        {{{"QuavoraVersionLabel", 7}, {"QuavoraVersion", "1.2"}, {"QuavoraBuild", 34}}, "1.2 (1)"}, // not texts
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsText::appVersion(c.info), c.text);
}

// A server is named only when it has both a token and a section: A lacks the first and B the
// second, so neither counts. A ready server with an empty name goes by its kind.
TEST(SettingsText, MusicDetail) {
    using K = MediaServer::Kind;
    struct Case {
        const char *name;
        QList<MediaServer> servers;
        QString text;
    };
    const Case cases[] = {
        {"none", {}, "Add a Plex or Jellyfin server"},
        {"none ready",
         {server(K::plex, "A", "", {"1"}), server(K::jellyfin, "B", "t", {})},
         "No libraries switched on"},
        {"unnamed Plex + Den", {server(K::plex, "", "t", {"1"}), server(K::jellyfin, "Den", "t", {"x"})}, "Plex, Den"},
        {"no token left out", {server(K::jellyfin, "", "t", {"1"}), server(K::plex, "Attic", "", {"2"})}, "Jellyfin"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsText::musicDetail(c.servers), c.text) << c.name;
}

// A saved count of zero or below is left out of the offline text.
TEST(SettingsText, StemDetail) {
    // A fixed locale keeps the digit grouping the same on every machine.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::pair<StemServerStatus, QString> cases[] = {
        {StemServerStatus::online(1234, true), "1,234 songs with stems"},
        {StemServerStatus::offline("refused", 0), "Can't reach it"},
        {StemServerStatus::offline("refused", -3), "Can't reach it"},
        {StemServerStatus::offline("refused", 1234), "Can't reach it, 1,234 songs saved"},
        {StemServerStatus::unknown(), "Checking\u2026"},
        {StemServerStatus::off(), "Off, Plex only"},
    };
    for (const auto &[status, text] : cases)
        EXPECT_EQ(SettingsText::stemDetail(status, us), text);
    // The locale changes the grouping of the number, while the words stay English.
    EXPECT_EQ(SettingsText::stemDetail(StemServerStatus::online(1234, true), QLocale(QLocale::German)),
              "1.234 songs with stems");
}

// Each row holds saved, then unreachable. The account is called empty only when both are 0; with 3
// unreachable the zero is written out, in the plural.
TEST(SettingsText, SyncText) {
    const std::tuple<int, int, QString> cases[] = {
        {2, 1, "2 servers added or updated, 1 unreachable."},
        {1, 0, "1 server added or updated."},
        {0, 0, "No Plex servers on this account."},
        {0, 3, "0 servers added or updated, 3 unreachable."},
    };
    for (const auto &[saved, unreachable, text] : cases)
        EXPECT_EQ(SettingsText::syncText(saved, unreachable), text);
}

TEST(DeviceName, ChassisTypes) {
    const std::pair<QString, QString> cases[] = {
        {"10\n", "Laptop"}, {"9", "Laptop"},     {"31\n", "Laptop"}, {"3\n", "Desktop"},     {"35", "Desktop"},
        {"30\n", "Tablet"}, {"1\n", "Computer"}, {"", "Computer"},   {"laptop", "Computer"}, {"17", "Computer"},
    };
    for (const auto &[text, name] : cases)
        EXPECT_EQ(DeviceName::fromChassis(text), name) << text.toStdString();

    QTemporaryDir dir;
    QFile f(dir.filePath("chassis_type"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("9\n");
    // Closing flushes the buffered bytes, so the read by path finds them.
    f.close();
    EXPECT_EQ(DeviceName::read(f.fileName()), "Laptop");
    EXPECT_EQ(DeviceName::read(dir.filePath("missing")), "Computer");
    // The real answer depends on the machine, so the test can only ask for some text.
    EXPECT_FALSE(DeviceName::current().isEmpty());
}
