#pragma once
// The stems filter of the library lists: the "Stems Only" and "No Stems" switches (kept exclusive by
// the settings store) turned into one mode, in force only while the stem index holds entries, and the
// filters of songs, albums and artists. `changed` comes once per event-loop turn, however many of its
// inputs moved in it (one switch writes both keys). GUI thread.
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Track.h"
#include "Stems/Coverage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class LibraryFacts;
class Settings;

class StemsFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lists it filters")
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(bool stemsOnly READ stemsOnly WRITE setStemsOnly NOTIFY changed)
    Q_PROPERTY(bool noStems READ noStems WRITE setNoStems NOTIFY changed)
public:
    enum Mode { Off, StemsOnly, NoStems };
    Q_ENUM(Mode)

    StemsFilter(Settings *settings, LibraryFacts *facts, QObject *parent = nullptr);

    // The rule: off unless a switch is on and the index holds an entry.
    static Mode modeOf(bool stemsOnly, bool noStems, bool indexEmpty);
    // Whether an item stays: songs by their index entry, albums and artists by their coverage (kept
    // unfiltered before the coverage is ready; a missing entry counts as none with stems).
    static bool keepsSong(Mode mode, bool hasStems);
    static bool keepsCounted(Mode mode, bool coverageReady, std::optional<Coverage> cov);

    Mode mode() const;
    bool on() const { return mode() != Off; }
    bool stemsOnly() const;
    bool noStems() const;
    void setStemsOnly(bool on);
    void setNoStems(bool on);

    QList<Track> tracks(QList<Track> tracks) const;
    QList<Album> albums(QList<Album> albums) const;
    QList<Artist> artists(QList<Artist> artists) const;

signals:
    void changed();

private:
    void touch();

    QPointer<Settings> settings_;
    QPointer<LibraryFacts> facts_;
    bool indexEmpty_ = true; // as last seen, so a change of the work states alone stays quiet
    bool pending_ = false;
};
