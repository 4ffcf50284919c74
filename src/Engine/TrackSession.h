#pragma once
// One track handed to the stem engine: its token, stems and decoders. Built on any thread by the player;
// once handed over, only the engine thread changes it.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class StemDecoder;

class TrackSession {
public:
    TrackSession(qint64 token, QStringList names, std::vector<std::shared_ptr<StemDecoder>> decoders);
    // Releases every decoder, so a session dropped anywhere never keeps a decoder thread or cache hold.
    ~TrackSession();
    TrackSession(const TrackSession &) = delete;
    TrackSession &operator=(const TrackSession &) = delete;

    const qint64 token;
    const QStringList names;
    const std::vector<std::shared_ptr<StemDecoder>> decoders;

    int gen = 0;            // seek generation
    qint64 framePos = 0;    // track frame the next mixed chunk starts at
    std::vector<float> target;  // per stem: the gain to reach
    std::vector<float> current; // per stem: the gain at the end of the last chunk
    int mixVersion = -1;

    // Longest decoder duration in frames at the first decoder's rate; 0 without decoders.
    qint64 durationFrames() const;
    // The first decoder's sample rate; 0 without decoders.
    int sampleRate() const;
    // Every live decoder holds `minFrames` of this generation, or has ended.
    bool ready(qint64 minFrames) const;
    // Every live decoder has ended this generation and its ring is empty.
    bool finished() const;
    // Index of the first failed decoder in stem order, or -1.
    int firstFailed() const;
    bool anyFailed() const { return firstFailed() >= 0; }
    // Restarts every decoder at `frame` under a new generation.
    void seek(qint64 frame);
    // Releases every decoder (idempotent).
    void releaseDecoders();

    // The decoder's ring may be trusted for this session's generation.
    bool trusts(const StemDecoder &d) const;
};
