#pragma once
// What the library rows and menus read of the stem server, the stem coverage and the downloads: whether
// the stem index is empty, a track's entry and work state, each song's download progress and done mark,
// the coverage of albums and artists, the download groups and the songs downloaded on their own; and
// what the menus ask of the downloads. A change signal per song for the downloads. Adapters over the
// services implement it. GUI thread.
#include "Downloads/DownloadGroup.h"
#include "Downloads/DownloadRecord.h"
#include "Plex/Track.h"
#include "Stems/Coverage.h"
#include "Stems/StemState.h"

#include <QObject>
#include <QString>
#include <optional>

class LibraryFacts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // No stem server set up, or its index not loaded: no song lacks stems then.
    virtual bool stemIndexEmpty() const = 0;
    // Whether the stem index holds an entry for the track.
    virtual bool hasStems(const Track &track) const = 0;
    // Where a song without stems stands in the stem server's work.
    virtual std::optional<StemState> stemState(const Track &track) const = 0;
    // The download fraction (0 to 1) while the song's download is under way.
    virtual std::optional<float> progress(const QString &ratingKey) const = 0;
    // The song has a download record that is done.
    virtual bool downloaded(const QString &ratingKey) const = 0;
    // Whether the coverage has been computed.
    virtual bool coverageReady() const = 0;
    virtual std::optional<Coverage> albumCoverage(const QString &ratingKey) const = 0;
    virtual std::optional<Coverage> artistCoverage(const QString &ratingKey) const = 0;
    // The stored download group of this id ("<kind>:<key>").
    virtual std::optional<DownloadGroup> downloadGroup(const QString &id) const = 0;
    // The download records no group lists.
    virtual QList<DownloadRecord> looseRecords() const = 0;
    // Stores (or replaces) the group and downloads its songs.
    virtual void download(const DownloadGroup &group, const QList<Track> &tracks) = 0;
    virtual void removeGroup(const QString &id) = 0;
    // Removes these songs' downloads.
    virtual void remove(const QList<Track> &tracks) = 0;

signals:
    // The index or the server's work changed: any song's stem state may differ.
    void stemsChanged();
    // One song's progress or record changed.
    void downloadChanged(const QString &ratingKey);
    // The coverage became ready or changed.
    void coverageChanged();
    // A download group was stored, replaced or removed.
    void groupsChanged();
};
