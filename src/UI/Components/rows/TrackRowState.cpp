#include "UI/Components/rows/TrackRowState.h"
#include "UI/Components/services/LibraryFacts.h"
#include "UI/Components/services/PlayerPort.h"

QString TrackRowState::stemTagOf(const Track &track, const LibraryFacts &facts) {
    // With an empty index nothing lacks stems, and matching is not even tried.
    if (facts.stemIndexEmpty() || facts.hasStems(track))
        return {};
    const std::optional<StemState> state = facts.stemState(track);
    if (!state)
        return QStringLiteral("NO STEMS");
    switch (*state) {
    case StemState::stemming:
        return QStringLiteral("STEMMING");
    case StemState::queued:
        return QStringLiteral("QUEUED");
    case StemState::failed:
        return QStringLiteral("FAILED");
    }
    return QStringLiteral("NO STEMS");
}

TrackRowState TrackRowState::derive(const Track &track, const LibraryFacts &facts, const PlayerPort &player) {
    TrackRowState s;
    const QString current = player.currentKey();
    s.current = !current.isEmpty() && current == track.ratingKey;
    s.playing = s.current && player.playWhenReady();
    s.stemTag = stemTagOf(track, facts);
    s.progress = facts.progress(track.ratingKey);
    // A running download shows its ring even over an older done record.
    s.downloaded = !s.progress && facts.downloaded(track.ratingKey);
    return s;
}
