/*
 * Checks how a server record is labelled, turned into JSON, read back, compared and hashed. The
 * tests start mostly from sample(), a valid record whose connections are left unset, and change
 * one thing at a time, so a failed expectation points at that change. Single records travel
 * through toJson and fromJson, whole lists through encodeList and decodeList. Reading gives an
 * optional, and a record or list that breaks the rules yields nothing instead of a partly filled
 * value.
 */
#include "Plex/MediaServer.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

MediaServer sample() {
    MediaServer s;
    s.id = "s1a2b3";
    s.kind = MediaServer::Kind::jellyfin;
    s.name = "Den";
    s.url = "http://10.0.0.2:8096";
    s.token = "tok";
    s.user = "ann";
    s.userId = "u1";
    s.machineId = "m1";
    s.sections = {"1", "5"};
    s.sectionTitles = "Music + Live";
    return s;
}

} // namespace

TEST(MediaServer, LabelFallsBackToTheKind) {
    MediaServer s;
    s.kind = MediaServer::Kind::jellyfin;
    EXPECT_EQ(s.label(), "Jellyfin");
    s.kind = MediaServer::Kind::plex;
    EXPECT_EQ(s.label(), "Plex");
    s.name = "Den";
    EXPECT_EQ(s.label(), "Den");
}

TEST(MediaServer, WritesEveryFieldAndConnectionsOnlyWhenPresent) {
    MediaServer s = sample();
    QJsonObject o = s.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. "connections" is
    // missing from it because sample() leaves that field unset.
    EXPECT_EQ(o.keys(), QStringList({"id", "kind", "machineId", "name", "sectionTitles", "sections", "token", "url",
                                     "user", "userId"}));
    EXPECT_EQ(o.value("kind").toString(), "jellyfin");
    EXPECT_TRUE(o.value("sections").isArray());
    EXPECT_EQ(MediaServer::fromJson(o), s);

    s.connections = QStringList{"https://a:32400", "http://b:32400"};
    o = s.toJson();
    EXPECT_EQ(o.value("connections").toArray().size(), 2);
    EXPECT_EQ(MediaServer::fromJson(o), s);
    s.connections = QStringList{};
    EXPECT_TRUE(s.toJson().value("connections").isArray()); // empty list is present, not absent
    EXPECT_EQ(MediaServer::fromJson(s.toJson()), s);
}

TEST(MediaServer, ReadsStrictly) {
    const QJsonObject good = sample().toJson();
    struct Case {
        const char *what;
        std::function<void(QJsonObject &)> change;
        bool reads;
    };
    const Case cases[] = {
        {"as written", [](QJsonObject &) {}, true},
        {"connections null", [](QJsonObject &o) { o.insert("connections", QJsonValue::Null); }, true},
        {"unknown key ignored", [](QJsonObject &o) { o.insert("extra", 5); }, true},
        {"kind other text", [](QJsonObject &o) { o.insert("kind", "Plex"); }, false},
        {"kind missing", [](QJsonObject &o) { o.remove("kind"); }, false},
        {"machineId missing", [](QJsonObject &o) { o.remove("machineId"); }, false},
        {"userId null", [](QJsonObject &o) { o.insert("userId", QJsonValue::Null); }, false},
        {"id as number", [](QJsonObject &o) { o.insert("id", 5); }, false},
        {"sections as text", [](QJsonObject &o) { o.insert("sections", "1,5"); }, false},
        {"sections holding a number",
         [](QJsonObject &o) {
             // One valid string does not save the list: the number beside it makes the whole
             // record unreadable.
             o.insert("sections", QJsonArray{"1", 5});
         },
         false},
        {"connections as text", [](QJsonObject &o) { o.insert("connections", "http://a"); }, false},
        {"connections holding null", [](QJsonObject &o) { o.insert("connections", QJsonArray{QJsonValue::Null}); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row keeps one case's damage out of the next.
        QJsonObject o = good;
        c.change(o);
        EXPECT_EQ(MediaServer::fromJson(o).has_value(), c.reads);
    }
    const auto noConnections = MediaServer::fromJson(good);
    ASSERT_TRUE(noConnections);
    EXPECT_FALSE(noConnections->connections);
    EXPECT_FALSE(noConnections->toJson().contains("connections"));
    EXPECT_FALSE(MediaServer::fromJson(QJsonValue(QJsonArray())));
}

TEST(MediaServer, OneBadRecordFailsTheWholeList) {
    MediaServer a = sample();
    MediaServer b = sample();
    // An empty id is a valid value as long as the key is there, so this record must survive the
    // round trip below.
    b.id = "";
    b.kind = MediaServer::Kind::plex;
    const QByteArray text = MediaServer::encodeList({a, b});
    EXPECT_FALSE(text.contains('\n')); // compact
    EXPECT_EQ(MediaServer::decodeList(text), (QList<MediaServer>{a, b}));
    EXPECT_EQ(MediaServer::encodeList({a, b}), text); // the same list always gives the same text

    QByteArray broken = text;
    // The pattern has no space after the colon, so it relies on the compact output checked above.
    // It matches b alone, since a is a Jellyfin record, and leaves one good and one unreadable
    // record.
    broken.replace("\"kind\":\"plex\"", "\"kind\":\"emby\"");
    EXPECT_FALSE(MediaServer::decodeList(broken));
    EXPECT_FALSE(MediaServer::decodeList(""));
    EXPECT_FALSE(MediaServer::decodeList("{}"));
    EXPECT_FALSE(MediaServer::decodeList("[1]"));
    // An empty array is a successful read of zero servers, unlike the inputs above, which give no
    // list at all.
    EXPECT_EQ(MediaServer::decodeList("[]"), QList<MediaServer>{});
}

TEST(MediaServer, EqualityAndHashOverEveryField) {
    const MediaServer a = sample();
    MediaServer b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.connections = QStringList{};
    EXPECT_NE(a, b); // absent equals only absent
    EXPECT_NE(qHash(a), qHash(b));
    b = a;
    // The same sections in another order make a different record, so the order of this list is
    // part of its value.
    b.sections = {"5", "1"};
    EXPECT_NE(a, b);
    b = a;
    b.kind = MediaServer::Kind::plex;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
}
