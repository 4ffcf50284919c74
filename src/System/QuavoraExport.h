#pragma once
// The backup document: stem playlists with their local covers, saved song mixes, custom presets with their
// order, hiding and lock, and six listening preferences, as one JSON file. No server address, credential
// or sign-in ever goes in. GUI thread (capture and restore touch the stores; encoded and decode: any thread).
#include "Playback/StemPlaylist.h"
#include "Playback/StemSetting.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class PlaybackManager;
class Settings;
class StemPlaylists;

struct QuavoraExport {
    // The settings carried, each under its settings key; all ten are present in a written document.
    struct Prefs {
        std::optional<QString> stemQuality; // the quality's case name
        std::optional<bool> keepStemMix;
        std::optional<qint64> karaokeVocals;
        std::optional<qint64> karaokeSoftDb;
        std::optional<double> playbackSpeed;
        std::optional<bool> downloadsWifiOnly;
        std::optional<QString> presets; // the stored JSON text of the custom presets, as a string
        std::optional<QString> presetOrder;
        std::optional<QString> hiddenPresets;
        std::optional<QString> lockedPreset;

        bool operator==(const Prefs &) const = default;
    };
    // What an import reports: the document's playlists and song mixes, replaced ones included.
    struct Restored {
        int playlists = 0;
        int mixes = 0;
        bool operator==(const Restored &) const = default;
    };

    static inline const QString formatName = QStringLiteral("quavora-export");
    static constexpr qint64 currentVersion = 2;
    // Documents from this version on come from a newer program.
    static constexpr qint64 newerFrom = 3;
    // An imported speed is kept inside what the player plays.
    static constexpr double minSpeed = 0.5, maxSpeed = 2.0;

    QString format;
    qint64 version = 0;
    QDateTime exported;
    QList<StemPlaylist> playlists;
    Prefs prefs;
    std::optional<QHash<QString, Mix>> songMixes;      // rating key -> mix
    std::optional<QMap<QString, QString>> playlistArt; // cover file name -> its bytes in Base64

    // The current state; the covers are read from the store's art directory. Never fails.
    static QuavoraExport capture(const StemPlaylists &lists, const PlaybackManager &player, const Settings &settings,
                                 const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The same without the covers, which readCovers() adds from any thread: the stores are read on their
    // own thread, the files need not be.
    static QuavoraExport captureState(const StemPlaylists &lists, const PlaybackManager &player,
                                      const Settings &settings, const QDateTime &now = QDateTime::currentDateTimeUtc());
    void readCovers(const QString &artDir);
    // Indented JSON with sorted keys. Throws PlainError when a number is not finite (JSON has no such
    // number; the writer would put null in its place).
    QByteArray encoded() const;
    // Throws PlainError for text that does not read as a document (not JSON, a required member missing or
    // of another type, a date without its zone), then BackupError: another format, or a newer version.
    static QuavoraExport decode(const QByteArray &bytes);
    // Covers first, then playlists, song mixes and preferences. Levels are kept within 0...1 and the speed
    // within 0.5...2. Never fails: what cannot be written is passed over. The same as withCovers() then
    // putInto(), on the calling thread.
    Restored restore(StemPlaylists &lists, PlaybackManager &player, Settings &settings) const;

    // An import with its covers on disk, ready for the stores.
    struct Ready {
        QList<StemPlaylist> playlists; // naming only covers that were written
        QHash<QString, Mix> songMixes;
    };
    // Turns the covers into the store's JPEGs and writes them to `artDir`: decoding and scaling pictures
    // takes long, so any thread, given the store's playlists as they were (`stored`: a cover of one the
    // import keeps is the listener's, and an incoming cover of that name is written under another). A
    // playlist naming a local cover the document does not carry, or one that could not be written, gets
    // none rather than a file that may be the listener's.
    Ready withCovers(const QString &artDir, const QList<StemPlaylist> &stored) const;
    // Puts the playlists, song mixes and preferences into the stores; no file is read or written here.
    // The stores' thread.
    Restored putInto(const Ready &ready, StemPlaylists &lists, PlaybackManager &player, Settings &settings) const;

    bool operator==(const QuavoraExport &) const = default;

private:
    void apply(Settings &settings) const;
};
