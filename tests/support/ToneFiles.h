#pragma once
// Audio made and read back by the ffmpeg program, the reference the decoders are checked against.
// Any thread.
#include "support/TestUtil.h"

#include <QProcess>
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tones {

// Audio of the lavfi source `source` written to `path`; answers the path.
inline QString lavfiFile(const QString &path, const QString &source) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "2", path});
    EXPECT_TRUE(p.waitForFinished(testutil::kHangMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return path;
}

// A stereo sine (amplitude 1/8) of `seconds` at `rate` written to `path`; answers the path.
inline QString sineFile(const QString &path, double freq, double seconds, int rate = 44100) {
    return lavfiFile(path,
                     QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(freq).arg(rate).arg(seconds));
}

// Every sample `value`: a gain change shows in the first frame it touches.
inline QString constantFile(const QString &path, double value, double seconds, int rate = 44100) {
    return lavfiFile(path, QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(value).arg(rate).arg(seconds));
}

// The file decoded by the ffmpeg program to interleaved stereo floats.
inline std::vector<float> stereoFloats(const QString &path) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-"});
    EXPECT_TRUE(p.waitForFinished(testutil::kHangMs));
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<float> out(size_t(raw.size()) / sizeof(float));
    memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

} // namespace tones
