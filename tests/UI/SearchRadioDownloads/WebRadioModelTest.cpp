// The web radio screen's list over real settings and a fake radio: what the sheet may save, where a
// save puts the station, deleting the station on the air, and a stored list that does not read.
#include "UI/SearchRadioDownloads/WebRadioModel.h"
#include "Core/Settings.h"
#include "Plex/StationList.h"
#include "UI/Components/overlays/SheetActionModel.h"
#include "support/TestUtil.h"
#include "support/ui/FakeRadio.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
struct Rig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakeRadio radio;
    std::unique_ptr<WebRadioModel> made;

    explicit Rig(const QList<WebStation> &stored = {}) {
        if (!stored.isEmpty())
            StationList::setStations(settings, stored);
        made = std::make_unique<WebRadioModel>(SearchRadioDownloadsDeps{.settings = &settings, .radio = &radio});
    }
    WebRadioModel &model() { return *made; }
    QList<WebStation> stored() { return StationList::stations(settings); }
};

const WebStation kA{QStringLiteral("a"), QStringLiteral("Harbour FM"), QStringLiteral("http://127.0.0.1:9/a")};
const WebStation kB{QStringLiteral("b"), QStringLiteral("Night Jazz"), QStringLiteral("https://radio.invalid/b")};
const WebStation kC{QStringLiteral("c"), QStringLiteral("Coast"), QStringLiteral("http://radio.invalid/c")};
} // namespace

TEST(WebRadioModel, WhatTheSheetMaySave) {
    struct Case {
        const char *name;
        QString station;
        QString url;
        bool valid;
    };
    const Case cases[] = {
        {"https", "Harbour FM", "https://radio.example.com/live", true},
        {"http with port", "Harbour FM", "http://radio.example.com:8000/stream.mp3", true},
        {"scheme in capitals", "Harbour FM", "HTTPS://radio.example.com/live", true},
        {"spaces and tabs around", " \tHarbour FM\t ", "\t https://radio.example.com/live \t", true},
        {"rtsp", "Harbour FM", "rtsp://radio.example.com/live", false},
        {"no scheme", "Harbour FM", "radio.example.com/live", false},
        {"empty name", "", "https://radio.example.com/live", false},
        {"name of spaces", " \t ", "https://radio.example.com/live", false},
        {"empty address", "Harbour FM", "", false},
        {"space inside the address", "Harbour FM", "https://radio example.com/live", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebRadioModel::valid(c.station, c.url), c.valid);
    }
}

TEST(WebRadioModel, NewStationsGoLastTrimmedWithANewId) {
    Rig rig({kA, kB});
    QAbstractItemModelTester tester(&rig.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    rig.model().add();
    ASSERT_TRUE(rig.model().editing());
    EXPECT_EQ(rig.model().sheetTitle(), QStringLiteral("New Station"));
    EXPECT_EQ(rig.model().editName(), QString());
    const QString id = rig.model().edited()->id;
    EXPECT_EQ(id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(id).isNull());

    EXPECT_FALSE(rig.model().save(QStringLiteral("Coast"), QStringLiteral("rtsp://radio.invalid/c")));
    EXPECT_TRUE(rig.model().editing()); // an invalid entry keeps the sheet open and writes nothing
    EXPECT_EQ(rig.stored().size(), 2);

    EXPECT_TRUE(rig.model().save(QStringLiteral("  Coast\t"), QStringLiteral("\tHTTP://radio.invalid/c ")));
    EXPECT_FALSE(rig.model().editing());
    const QList<WebStation> after = rig.stored();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.at(2), (WebStation{id, QStringLiteral("Coast"), QStringLiteral("HTTP://radio.invalid/c")}));
    EXPECT_EQ(rig.model().rowCount(), 3);
    EXPECT_EQ(rig.model().index(2).data(WebRadioModel::NameRole).toString(), QStringLiteral("Coast"));
}

// An edit keeps the station's place and id; the title follows the name given to the sheet.
TEST(WebRadioModel, AnEditKeepsPlaceAndId) {
    Rig rig({kA, kB, kC});
    rig.model().edit(1);
    EXPECT_EQ(rig.model().sheetTitle(), QStringLiteral("Edit Station"));
    EXPECT_EQ(rig.model().editName(), kB.name);
    EXPECT_EQ(rig.model().editUrl(), kB.url);
    EXPECT_TRUE(rig.model().save(QStringLiteral("Late Jazz"), kB.url));
    EXPECT_EQ(rig.stored(), (QList<WebStation>{kA, {kB.id, QStringLiteral("Late Jazz"), kB.url}, kC}));

    // Cancel leaves everything as it was.
    rig.model().edit(0);
    rig.model().cancel();
    EXPECT_FALSE(rig.model().editing());
    EXPECT_EQ(rig.stored().at(0), kA);
}

// Saving the playing station changes the list only; the radio keeps its station.
TEST(WebRadioModel, EditingThePlayingStationLeavesTheRadio) {
    Rig rig({kA, kB});
    rig.model().play(0);
    EXPECT_TRUE(rig.model().onAir());
    EXPECT_TRUE(rig.model().index(0).data(WebRadioModel::CurrentRole).toBool());
    EXPECT_FALSE(rig.model().index(1).data(WebRadioModel::CurrentRole).toBool());
    rig.model().edit(0);
    EXPECT_TRUE(rig.model().save(QStringLiteral("Renamed"), kA.url));
    EXPECT_EQ(rig.model().onAirName(), kA.name);
    EXPECT_EQ(rig.radio.calls, QStringList{QStringLiteral("play a")});
}

TEST(WebRadioModel, DeletingThePlayingStationStopsItFirst) {
    struct Case {
        const char *name;
        bool byRows; // the list's delete action, else the menu
        int row;
        bool stops;
    };
    const Case cases[] = {
        {"menu, playing station", false, 1, true},
        {"list action, playing station", true, 1, true},
        {"menu, another station", false, 0, false},
        {"list action, another station", true, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({kA, kB, kC});
        rig.model().play(1);
        bool storedWhenStopped = false;
        QObject::connect(&rig.radio, &RadioPort::stationChanged, [&] {
            if (!rig.radio.station())
                storedWhenStopped = rig.stored().contains(kB);
        });
        QSignalSpy radioSpy(&rig.model(), &WebRadioModel::radioChanged);
        if (c.byRows)
            rig.model().removeRows({c.row});
        else
            rig.model().remove(c.row);
        EXPECT_EQ(rig.radio.calls.contains(QStringLiteral("stop")), c.stops);
        EXPECT_EQ(rig.model().onAir(), !c.stops);
        if (c.stops) {
            EXPECT_TRUE(storedWhenStopped);
            EXPECT_GT(radioSpy.count(), 0);
        }
        EXPECT_EQ(rig.stored().size(), 2);
        EXPECT_EQ(rig.model().rowCount(), 2);
    }
}

TEST(WebRadioModel, TheRowMenuEditsAndDeletes) {
    Rig rig({kA, kB, kC});
    rig.model().play(1);
    std::unique_ptr<SheetActionModel> menu(rig.model().menu(1));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->items().at(0).title, QStringLiteral("Edit"));
    EXPECT_EQ(menu->items().at(0).icon, QStringLiteral("pencil"));
    EXPECT_EQ(menu->items().at(1).title, QStringLiteral("Delete"));
    EXPECT_TRUE(menu->items().at(1).destructive);
    menu->trigger(0);
    ASSERT_TRUE(rig.model().editing());
    EXPECT_EQ(rig.model().edited()->id, kB.id);
    rig.model().cancel();
    // The station moved up a row before the choice: the menu still deletes it, and stops the radio.
    StationList::setStations(rig.settings, {kB, kC});
    menu->trigger(1);
    EXPECT_EQ(rig.stored(), QList<WebStation>{kC});
    EXPECT_FALSE(rig.model().onAir());
    EXPECT_EQ(rig.model().menu(5), nullptr);
}

TEST(WebRadioModel, TapPlaysAndTheButtonsReachTheRadio) {
    Rig rig({kA, {QStringLiteral("x"), QStringLiteral("Broken"), QStringLiteral("::not a url")}});
    rig.model().play(1);
    EXPECT_FALSE(rig.model().onAir()); // an address that does not parse plays nothing
    rig.model().play(0);
    EXPECT_TRUE(rig.model().playing());
    rig.model().toggle();
    EXPECT_FALSE(rig.model().playing());
    EXPECT_TRUE(rig.model().onAir());
    rig.model().stop();
    EXPECT_FALSE(rig.model().onAir());
    EXPECT_EQ(rig.radio.calls, (QStringList{"play x", "play a", "toggle", "stop"}));
}

// A stored list that does not read shows no stations, and the screen's first save keeps the old text
// aside (once, with one error line) before it writes the new list.
TEST(WebRadioModel, AnUnreadableListIsKeptBeforeASave) {
    const auto errorLines = [](qint64 from) { return testutil::logSince(from).count(QStringLiteral(" E [radio] ")); };
    Rig rig;
    const QString bad = R"([{"id":"a","name":"Alpha","url":"http://radio.invalid/a"},{"id":"b","name":"B"}])";
    const qint64 before = testutil::logSize();
    rig.settings.setStationsJson(bad);
    EXPECT_EQ(rig.model().rowCount(), 0);
    rig.model().add();
    EXPECT_TRUE(rig.model().save(QStringLiteral("Coast"), kC.url));
    EXPECT_EQ(rig.settings.value(StationList::badKey).toString(), bad);
    EXPECT_EQ(rig.stored().size(), 1);
    EXPECT_EQ(errorLines(before), 1);

    // A delete over an unreadable text nobody read keeps it too.
    const QString worse = R"([{"id":"c"}])";
    Rig other({kA, kB});
    other.model().play(0);
    QObject::disconnect(&other.settings, nullptr, other.made.get(), nullptr); // the screen still shows the old rows
    other.settings.setStationsJson(worse);
    other.model().remove(0);
    EXPECT_EQ(other.settings.value(StationList::badKey).toString(), worse);
    EXPECT_TRUE(other.radio.calls.contains(QStringLiteral("stop")));
}
