#pragma once
// The pull device a QAudioSink reads: renders an OutputTap into the sink's buffer. Never answers 0 bytes
// (the sink would stop pulling): whatever is missing is silence. Audio output thread only (after setup).
#include <QAudioFormat>
#include <QIODevice>
#include <memory>
#include <vector>

class OutputTap;

class TapDevice : public QIODevice {
    Q_OBJECT
public:
    // `format` must be stereo Float or Int16.
    TapDevice(std::shared_ptr<OutputTap> tap, QAudioFormat::SampleFormat format, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    int bytesPerFrame() const;
    // Frames handed to the sink since construction or the last restartCount().
    qint64 framesRead() const { return framesRead_; }
    void restartCount() { framesRead_ = 0; }
    // Closed, the device also lets go of its tap: a sink left behind (see DeviceAudioOutput::park) must
    // not keep the engine's ring and stretcher.
    void close() override;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<OutputTap> tap_;
    QAudioFormat::SampleFormat format_;
    std::vector<float> scratch_; // one 4096-frame piece, for conversion
    qint64 framesRead_ = 0;
};
