#pragma once
// The library facts from the stem server and the downloads: the stem index and work queue as one
// change signal, and the downloads' whole-map changes turned into one signal per song whose progress
// or done state changed; the coverage as the coverage service publishes it.
// GUI thread.
#include "UI/Components/services/LibraryFacts.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class Downloads;
class StemCoverage;
class StemServer;

class LibraryFactsAdapter final : public LibraryFacts {
public:
    // Any service may be null: it then knows nothing.
    LibraryFactsAdapter(StemServer *stems, Downloads *downloads, StemCoverage *coverage = nullptr,
                        QObject *parent = nullptr);

    bool stemIndexEmpty() const override;
    bool hasStems(const Track &track) const override;
    std::optional<StemState> stemState(const Track &track) const override;
    std::optional<float> progress(const QString &ratingKey) const override;
    bool downloaded(const QString &ratingKey) const override;
    bool coverageReady() const override;
    std::optional<Coverage> albumCoverage(const QString &ratingKey) const override;
    std::optional<Coverage> artistCoverage(const QString &ratingKey) const override;
    std::optional<DownloadGroup> downloadGroup(const QString &id) const override;
    QList<DownloadRecord> looseRecords() const override;
    void download(const DownloadGroup &group, const QList<Track> &tracks) override;
    void removeGroup(const QString &id) override;
    void remove(const QList<Track> &tracks) override;

private:
    void progressMoved();
    void recordsMoved();

    QPointer<StemServer> stems_;
    QPointer<Downloads> downloads_;
    QPointer<StemCoverage> coverage_;
    QHash<QString, float> progress_; // as last announced
    QSet<QString> done_;             // as last announced
};
