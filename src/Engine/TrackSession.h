#pragma once
// One track handed to the stem engine: its token, stems and their sources (decoders, or in-memory
// sources in tests). Built on any thread by the player; once handed over, only the engine thread changes it.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class StemSource;

class TrackSession {
public:
    TrackSession(qint64 token, QStringList names, std::vector<std::shared_ptr<StemSource>> sources);
    // Releases every source, so a session dropped anywhere never keeps a decoder thread or cache hold.
    ~TrackSession();
    TrackSession(const TrackSession &) = delete;
    TrackSession &operator=(const TrackSession &) = delete;

    const qint64 token;
    const QStringList names;
    const std::vector<std::shared_ptr<StemSource>> sources;

    int gen = 0;                // seek generation
    qint64 framePos = 0;        // track frame the next mixed chunk starts at
    std::vector<float> target;  // per stem: the gain to reach
    std::vector<float> current; // per stem: the gain at the end of the last chunk
    int mixVersion = -1;
    // Per stem: frames of silence it has given the mix since its audio ran out (0 while it delivers).
    std::vector<qint64> dry;

    // Longest source duration in frames at the first source's rate; 0 without sources.
    qint64 durationFrames() const;
    // The first source's sample rate; 0 without sources.
    int sampleRate() const;
    // Every live source holds `minFrames` of this generation, or has ended.
    bool ready(qint64 minFrames) const;
    // Every live source has ended this generation and its ring is empty.
    bool finished() const;
    // Index of the first failed source in stem order, or -1.
    int firstFailed() const;
    bool anyFailed() const { return firstFailed() >= 0; }
    // Restarts every source at `frame` under a new generation.
    void seek(qint64 frame);
    // Releases every source (idempotent).
    void releaseSources();

    // The source's ring may be trusted for this session's generation.
    bool trusts(const StemSource &d) const;
};
