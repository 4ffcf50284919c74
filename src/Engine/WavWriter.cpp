/*
 * Writes a header for zero frames, appends the samples, then returns to the start and rewrites the
 * header once the frame count is known. A failed open, seek or write leaves ok_ false, which turns
 * later writes into no-ops and keeps finish() from putting a partial file in place.
 */
#include "Engine/WavWriter.h"

#include <QtEndian>

namespace {
void put32(QByteArray &b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void put16(QByteArray &b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
} // namespace

WavWriter::WavWriter(const QString &path, int rate) : file_(std::make_unique<QSaveFile>(path)), rate_(rate) {
    ok_ = rate > 0 && file_->open(QIODevice::WriteOnly);
    if (ok_)
        header();
}

WavWriter::~WavWriter() {
    if (file_ && file_->isOpen())
        file_->cancelWriting();
}

// Runs twice and must give 58 bytes both times, as the second run overwrites the first in front of
// the samples: 12 for RIFF and WAVE, 26 for fmt, 12 for fact, 8 for the data tag and size.
void WavWriter::header() {
    // Sizes beyond 4 GiB cannot be expressed; they are capped (players read to the end of the file).
    const quint64 dataBytes = quint64(frames_) * 8;
    const quint32 data32 = dataBytes > 0xFFFFFFFFull - 58 ? 0xFFFFFFFFu - 58 : quint32(dataBytes);
    QByteArray h;
    h.append("RIFF");
    // This size leaves out its own 8 leading bytes, hence 50: one frame gives 58 here and 8 for
    // data.
    put32(h, 50 + data32);
    h.append("WAVE");
    h.append("fmt ");
    put32(h, 18);
    put16(h, 3); // IEEE float
    put16(h, 2);
    put32(h, quint32(rate_));
    put32(h, quint32(rate_) * 8);
    put16(h, 8);
    put16(h, 32);
    put16(h, 0);
    h.append("fact");
    put32(h, 4);
    put32(h, quint32(std::min<quint64>(quint64(frames_), 0xFFFFFFFFull)));
    h.append("data");
    put32(h, data32);
    if (file_->write(h) != h.size())
        ok_ = false;
}

void WavWriter::write(const float *interleaved, qint64 frames) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "samples are written in host order");
    if (!ok_ || frames < 1)
        return;
    const qint64 bytes = frames * 8;
    if (file_->write(reinterpret_cast<const char *>(interleaved), bytes) != bytes)
        ok_ = false;
    frames_ += frames;
}

bool WavWriter::finish() {
    // Also catches a second call, since commit() closes the file.
    if (!file_ || !file_->isOpen())
        return false;
    if (ok_ && file_->seek(0))
        header();
    else
        ok_ = false;
    if (!ok_) {
        file_->cancelWriting();
        // After cancelWriting() this discards the temporary file and leaves an existing target
        // untouched.
        file_->commit();
        return false;
    }
    return file_->commit();
}

bool WavWriter::save(const QString &path, int rate, const float *interleaved, qint64 frames) {
    WavWriter w(path, rate);
    w.write(interleaved, frames);
    return w.finish();
}
