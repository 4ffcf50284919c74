/*
 * Answers each query with a fixed value and ignores each request, so callers can hold a
 * LibraryFacts without testing for null. It keeps no state and emits none of the inherited
 * signals.
 */
#pragma once
// The library facts when no service stands behind them: no stem index, no downloads, no coverage.
// GUI thread.
#include "UI/Components/services/LibraryFacts.h"

class NoLibraryFacts final : public LibraryFacts {
public:
    using LibraryFacts::LibraryFacts;
    // True, because with an empty index no song counts as lacking stems; false would make
    // hasStems() below mark every song as lacking them.
    bool stemIndexEmpty() const override { return true; }
    bool hasStems(const Track &) const override { return false; }
    std::optional<StemState> stemState(const Track &) const override { return std::nullopt; }
    std::optional<float> progress(const QString &) const override { return std::nullopt; }
    bool downloaded(const QString &) const override { return false; }
    // Stays false, so the empty coverages below read as not computed.
    bool coverageReady() const override { return false; }
    std::optional<Coverage> albumCoverage(const QString &) const override { return std::nullopt; }
    std::optional<Coverage> artistCoverage(const QString &) const override { return std::nullopt; }
    std::optional<DownloadGroup> downloadGroup(const QString &) const override { return std::nullopt; }
    QList<DownloadRecord> looseRecords() const override { return {}; }
    void download(const DownloadGroup &, const QList<Track> &) override {}
    void removeGroup(const QString &) override {}
    void remove(const QList<Track> &) override {}
};
