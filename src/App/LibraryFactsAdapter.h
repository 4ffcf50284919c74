#pragma once
// The library facts from the stem server and the downloads: the stem index and work queue as one
// change signal, and the downloads' whole-map changes turned into one signal per song whose progress
// or done state changed. The coverage reads as not ready until the coverage service computes it.
// GUI thread.
#include "UI/LibraryFacts.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class Downloads;
class StemServer;

class LibraryFactsAdapter final : public LibraryFacts {
public:
    // Either service may be null: it then knows nothing.
    LibraryFactsAdapter(StemServer *stems, Downloads *downloads, QObject *parent = nullptr);

    bool stemIndexEmpty() const override;
    bool hasStems(const Track &track) const override;
    std::optional<StemState> stemState(const Track &track) const override;
    std::optional<float> progress(const QString &ratingKey) const override;
    bool downloaded(const QString &ratingKey) const override;
    bool coverageReady() const override { return false; }
    std::optional<Coverage> albumCoverage(const QString &) const override { return std::nullopt; }
    std::optional<Coverage> artistCoverage(const QString &) const override { return std::nullopt; }

private:
    void progressMoved();
    void recordsMoved();

    QPointer<StemServer> stems_;
    QPointer<Downloads> downloads_;
    QHash<QString, float> progress_; // as last announced
    QSet<QString> done_;             // as last announced
};
