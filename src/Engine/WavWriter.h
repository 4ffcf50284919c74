#pragma once
// Writes interleaved stereo 32-bit float samples as a WAV file, atomically (the file appears only when
// finished). The thread that owns it.
#include <QSaveFile>
#include <QString>
#include <memory>

class WavWriter {
public:
    WavWriter(const QString &path, int rate);
    ~WavWriter(); // abandons an unfinished file
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    bool ok() const { return ok_; }
    void write(const float *interleaved, qint64 frames);
    qint64 frames() const { return frames_; }
    // Fills in the sizes and puts the file in place; false when anything failed.
    bool finish();

    // Convenience: the whole file at once.
    static bool save(const QString &path, int rate, const float *interleaved, qint64 frames);

private:
    void header();
    std::unique_ptr<QSaveFile> file_;
    int rate_;
    qint64 frames_ = 0;
    bool ok_ = false;
};
