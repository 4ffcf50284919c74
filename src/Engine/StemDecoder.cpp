#include "Engine/StemDecoder.h"

#include "Core/Log.h"
#include "Core/UnfairLock.h"
#include "Engine/AudioThread.h"
#include "Engine/DecodeError.h"
#include "Engine/DecoderPool.h"
#include "Engine/Ffmpeg.h"
#include "Engine/FrameMath.h"
#include "Engine/ResourceDataSource.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

struct StemDecoder::State {
    State(DecoderPool &p, const QString &n, std::shared_ptr<ResourceDataSource> src, qint64 ringFrames, quint32 hint)
        : pool(p), name(n), ring(ringFrames, kRereadFrames), source(std::move(src)), typeHint(hint) {
        ring.setFirstFill(kFirstFillFrames);
    }

    DecoderPool &pool;
    const QString name;
    FloatRing ring;
    const std::shared_ptr<ResourceDataSource> source;
    const quint32 typeHint;

    mutable std::mutex preparedMutex;
    mutable std::condition_variable preparedCv;
    bool isPrepared = false;
    bool ended = false;

    mutable UnfairLock stateLock;
    int sampleRate = 0;
    qint64 durationUs = 0;
    std::exception_ptr error;
    QString errorText;
    int readyGen = -1;

    std::mutex seekMutex;
    std::condition_variable seekCv;
    int pendingGen = 0;
    qint64 pendingFrame = 0;
    std::chrono::milliseconds endSlice{100}; // set before the thread starts
    bool releasedFlag = false;
    // Mirrors of the two fields above for the write abort test, which runs between every ring slice.
    std::atomic<int> pendingGenNow{0};
    std::atomic<bool> releasedNow{false};
    // Set around each blocking read: a release that finds it set cannot wait for the thread's exit.
    std::atomic<bool> reading{false};
    bool started = false;
    bool threadDone = false; // the decoding thread is past its last use of the source
    bool closeOwed = false;  // a release left the close to the decoding thread

    void setReadyGen(int gen) {
        UnfairGuard g(stateLock);
        readyGen = gen;
    }
    // Ends every wait; the close goes to the pool where the thread cannot run it. Once.
    void release();
    void markPrepared(bool end) {
        {
            std::lock_guard g(preparedMutex);
            isPrepared = true;
            if (end)
                ended = true;
        }
        preparedCv.notify_all();
    }
};

namespace {

struct Released {}; // unwinds the decoding thread to its release exit

constexpr int chunkFrames = 4096;
constexpr int ioBufferBytes = 32768;
constexpr qint64 prematureEndSeconds = 2;

// The audio containers we read: the names a file or format hint goes by, its FourCC type, and the demuxer
// to force when probing gives up. Hints only steer that second try; probing always comes first.
struct Container {
    std::initializer_list<const char *> names;
    quint32 type;
    const char *demuxer;
};
const Container containers[] = {
    {{"flac"}, 0x666C6163, "flac"},        {{"opus", "ogg", "oga"}, 0x4F676773, "ogg"},
    {{"mp3"}, 0x4D504733, "mp3"},          {{"m4a", "mp4", "alac"}, 0x6D346166, "mov"},
    {{"aac"}, 0x61647473, "aac"},          {{"wav"}, 0x57415645, "wav"},
    {{"aif", "aiff"}, 0x41494646, "aiff"}, {{"caf"}, 0x63616666, "caf"},
};

const char *demuxerFor(quint32 type) {
    for (const Container &c : containers)
        if (c.type == type)
            return c.demuxer;
    return nullptr;
}

struct Io {
    ResourceDataSource *source;
    StemDecoder::State *state;
    qint64 pos = 0;
    qint64 size = -2; // -2: not asked yet

    qint64 length() {
        if (size == -2)
            size = source->size();
        return size;
    }
};

int readPacket(void *opaque, uint8_t *buf, int size) {
    auto *io = static_cast<Io *>(opaque);
    qint64 n = 0;
    // Pairs with release(): either it sees `reading` and closes at once, or this sees the release.
    io->state->reading = true;
    if (io->state->releasedNow) {
        io->state->reading = false;
        return AVERROR_EXIT;
    }
    try {
        n = io->source->readAt(io->pos, reinterpret_cast<char *>(buf), size);
    } catch (...) {
        io->state->reading = false;
        return AVERROR(EIO); // the source keeps the error for the messages
    }
    io->state->reading = false;
    if (n <= 0)
        return AVERROR_EOF;
    io->pos += n;
    return int(n);
}

int64_t seekIo(void *opaque, int64_t offset, int whence) {
    auto *io = static_cast<Io *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        const qint64 len = io->length();
        return len >= 0 ? len : AVERROR(ENOSYS);
    }
    qint64 base = 0;
    if (whence == SEEK_CUR) {
        base = io->pos;
    } else if (whence == SEEK_END) {
        base = io->length();
        if (base < 0)
            return AVERROR(EINVAL);
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    if (offset > std::numeric_limits<qint64>::max() - base || base + offset < 0)
        return AVERROR(EINVAL);
    io->pos = base + offset;
    return io->pos;
}

// FFmpeg's own complaints (damaged frames and the like) go to our log as debug lines, not to stderr.
void logFromFfmpeg(void *avcl, int level, const char *fmt, va_list vl) {
    if (level > AV_LOG_WARNING)
        return;
    char line[512];
    int prefix = 1;
    Ffmpeg::loaded()->av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    Log::d(QStringLiteral("ffmpeg"), QString::fromUtf8(line).trimmed());
}

int interrupted(void *opaque) { return static_cast<StemDecoder::State *>(opaque)->releasedNow.load() ? 1 : 0; }

class Decoding {
public:
    explicit Decoding(StemDecoder::State &s) : s_(s), io_{s.source.get(), &s} {}
    ~Decoding();
    void run();

private:
    enum class Step { more, end, interrupted, reseek };

    [[noreturn]] void fail(const QString &text);
    [[noreturn]] void failOr(const QString &text); // the source's own failure wins
    void checkReleased() const {
        if (s_.releasedNow)
            throw Released();
    }
    bool aborting() const { return s_.releasedNow || s_.pendingGenNow != gen_; }

    void open();
    int openInput(const AVInputFormat *format);
    QString openText(const QString &text) const; // an open-phase failure as the listener reads it
    void freeInput();
    void setUpConverter(AVSampleFormat format, const AVChannelLayout &layout, int inRate);
    void seekTo(qint64 frame);
    void seekStream(qint64 fromFrame);
    Step step();
    Step consume(AVFrame *frame);
    bool append(const float *frames, qint64 count);
    bool flushChunk();
    qint64 positionOf(const AVFrame *frame) const;
    bool endOfStream();

    StemDecoder::State &s_;
    const Ffmpeg *av_ = nullptr; // set once the libraries are open
    Io io_;
    AVIOContext *avio_ = nullptr;
    AVFormatContext *ic_ = nullptr;
    AVCodecContext *cc_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVPacket *pkt_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVStream *st_ = nullptr;
    int streamIndex_ = -1;
    int rate_ = 0;
    qint64 lengthFrames_ = 0;
    qint64 startPts_ = 0;
    qint64 preroll_ = 0;

    // converter input as last set up
    AVSampleFormat swrFormat_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrLayout_{};
    int swrRate_ = 0;

    std::vector<float> converted_;
    std::vector<float> chunk_;
    qint64 chunkFill_ = 0; // frames
    std::vector<const uint8_t *> inPlanes_;

    int gen_ = -1;
    qint64 pos_ = 0;        // frame of the next sample written to the ring
    qint64 target_ = 0;     // frame a seek asked for
    qint64 nextPts_ = 0;    // track frame expected for the next decoded frame
    bool aligning_ = false; // decoding up to target_ after a seek
    bool firstAfterSeek_ = false;
    int seekRetry_ = 0;
    bool draining_ = false;
    bool fresh_ = true;  // nothing read since opening: the demuxer is at the start
    int openStatus_ = 0; // probing's failure when only the hint opened the file
};

Decoding::~Decoding() {
    if (!av_)
        return;
    av_->av_channel_layout_uninit(&swrLayout_);
    av_->swr_free(&swr_);
    av_->av_frame_free(&frame_);
    av_->av_packet_free(&pkt_);
    av_->avcodec_free_context(&cc_);
    freeInput();
}

void Decoding::freeInput() {
    av_->avformat_close_input(&ic_);
    if (avio_) {
        av_->av_freep(&avio_->buffer);
        av_->avio_context_free(&avio_);
    }
}

void Decoding::fail(const QString &text) { throw DecodeError(text); }

QString Decoding::openText(const QString &text) const {
    return openStatus_ < 0 ? QStringLiteral("Can't read %1 (%2)").arg(s_.name).arg(openStatus_) : text;
}

void Decoding::failOr(const QString &text) {
    if (auto failure = s_.source->failure())
        std::rethrow_exception(failure);
    fail(text);
}

int Decoding::openInput(const AVInputFormat *format) {
    freeInput();
    io_.pos = 0;
    auto *buffer = static_cast<unsigned char *>(av_->av_malloc(ioBufferBytes));
    avio_ = buffer ? av_->avio_alloc_context(buffer, ioBufferBytes, 0, &io_, readPacket, nullptr, seekIo) : nullptr;
    if (!avio_) {
        av_->av_free(buffer);
        return AVERROR(ENOMEM);
    }
    ic_ = av_->avformat_alloc_context();
    if (!ic_)
        return AVERROR(ENOMEM);
    ic_->pb = avio_;
    ic_->flags |= AVFMT_FLAG_CUSTOM_IO;
    ic_->interrupt_callback.callback = interrupted;
    ic_->interrupt_callback.opaque = &s_;
    const int r = av_->avformat_open_input(&ic_, nullptr, format, nullptr); // frees ic_ on failure
    checkReleased();
    return r;
}

void Decoding::open() {
    // Probing recognises every format we serve; the hint only gets a try when probing gives up (some
    // demuxers accept anything when forced, so a hint must never come first).
    const int probed = openInput(nullptr);
    if (probed < 0) {
        if (s_.source->failure())
            failOr(QString()); // the network's own error; a second try would only repeat its retries
        const char *demuxer = demuxerFor(s_.typeHint);
        const AVInputFormat *hinted = demuxer ? av_->av_find_input_format(demuxer) : nullptr;
        if (!hinted || openInput(hinted) < 0)
            failOr(QStringLiteral("Can't read %1 (%2)").arg(s_.name).arg(probed));
        openStatus_ = probed; // a hinted guess that yields no audio is still a file we can't read
    }

    int r = av_->avformat_find_stream_info(ic_, nullptr);
    checkReleased();
    if (r < 0)
        failOr(openText(QStringLiteral("Can't decode %1 (%2)").arg(s_.name).arg(r)));
    const AVCodec *codec = nullptr;
    streamIndex_ = av_->av_find_best_stream(ic_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex_ == AVERROR_STREAM_NOT_FOUND)
        failOr(openText(QStringLiteral("No audio in %1").arg(s_.name)));
    if (streamIndex_ < 0 || !codec)
        failOr(openText(QStringLiteral("Can't decode %1 (%2)")
                            .arg(s_.name)
                            .arg(streamIndex_ < 0 ? streamIndex_ : AVERROR_DECODER_NOT_FOUND)));
    for (unsigned i = 0; i < ic_->nb_streams; ++i)
        ic_->streams[i]->discard = int(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    st_ = ic_->streams[streamIndex_];

    cc_ = av_->avcodec_alloc_context3(codec);
    if (!cc_ || (r = av_->avcodec_parameters_to_context(cc_, st_->codecpar)) < 0)
        failOr(openText(QStringLiteral("Can't decode %1 (%2)").arg(s_.name).arg(cc_ ? r : AVERROR(ENOMEM))));
    cc_->pkt_timebase = st_->time_base;
    cc_->thread_count = 1; // every stem has its own thread already
    if ((r = av_->avcodec_open2(cc_, codec, nullptr)) < 0)
        failOr(openText(QStringLiteral("Can't decode %1 (%2)").arg(s_.name).arg(r)));

    rate_ = cc_->sample_rate > 0 ? cc_->sample_rate : st_->codecpar->sample_rate;
    if (rate_ <= 0 || cc_->ch_layout.nb_channels < 1)
        failOr(openText(QStringLiteral("No audio in %1").arg(s_.name)));

    startPts_ = st_->start_time != AV_NOPTS_VALUE ? st_->start_time : 0;
    preroll_ = std::max<qint64>(0, st_->codecpar->seek_preroll);
    if (st_->codecpar->codec_id == AV_CODEC_ID_OPUS)
        preroll_ = std::max<qint64>(preroll_, 9600); // 80 ms is the minimum; by 200 ms the output matches
                                                     // decoding from the start

    // The length in frames: the stream's own count without encoder delay, else the container's; an
    // estimate from the bit rate is no length.
    const AVRational perFrame{1, rate_};
    if (st_->duration != AV_NOPTS_VALUE && st_->duration > 0) {
        lengthFrames_ = av_->av_rescale_q(st_->duration - std::max<qint64>(0, startPts_), st_->time_base, perFrame);
        lengthFrames_ -= std::max(0, st_->codecpar->initial_padding);
    } else if (ic_->duration != AV_NOPTS_VALUE && ic_->duration > 0 &&
               ic_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        lengthFrames_ = av_->av_rescale_q(ic_->duration, AV_TIME_BASE_Q, perFrame);
    }
    lengthFrames_ = std::max<qint64>(0, lengthFrames_);

    if (cc_->sample_fmt != AV_SAMPLE_FMT_NONE)
        setUpConverter(cc_->sample_fmt, cc_->ch_layout, rate_);

    pkt_ = av_->av_packet_alloc();
    frame_ = av_->av_frame_alloc();
    if (!pkt_ || !frame_)
        fail(QStringLiteral("Can't decode %1 (%2)").arg(s_.name).arg(AVERROR(ENOMEM)));
}

void Decoding::setUpConverter(AVSampleFormat format, const AVChannelLayout &layoutIn, int inRate) {
    AVChannelLayout layout{};
    if (layoutIn.order == AV_CHANNEL_ORDER_UNSPEC || layoutIn.nb_channels < 1 ||
        av_->av_channel_layout_check(&layoutIn) == 0)
        av_->av_channel_layout_default(&layout, std::max(1, layoutIn.nb_channels));
    else
        av_->av_channel_layout_copy(&layout, &layoutIn);
    const int channels = layout.nb_channels;

    av_->swr_free(&swr_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = av_->swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, rate_, &layout, format, inRate, 0, nullptr);
    if (r >= 0) {
        // Left and right are the file's first two channels as they are; mono plays on both sides.
        std::vector<double> matrix(size_t(2 * channels), 0.0);
        matrix[0] = 1.0;
        matrix[size_t(channels + (channels > 1 ? 1 : 0))] = 1.0;
        r = av_->swr_set_matrix(swr_, matrix.data(), channels);
    }
    if (r >= 0)
        r = av_->swr_init(swr_);
    if (r < 0) {
        av_->av_channel_layout_uninit(&layout);
        fail(QStringLiteral("Can't convert %1 (%2)").arg(s_.name).arg(r));
    }
    swrFormat_ = format;
    av_->av_channel_layout_uninit(&swrLayout_);
    swrLayout_ = layout;
    swrRate_ = inRate;
    inPlanes_.assign(size_t(channels), nullptr);
}

void Decoding::seekStream(qint64 fromFrame) {
    const qint64 ts =
        startPts_ + av_->av_rescale_q(std::max<qint64>(0, fromFrame), AVRational{1, rate_}, st_->time_base);
    int r = av_->avformat_seek_file(ic_, streamIndex_, INT64_MIN, ts, ts, 0);
    if (r < 0)
        r = av_->av_seek_frame(ic_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0 && fromFrame <= 0)
        r = av_->av_seek_frame(ic_, streamIndex_, 0, AVSEEK_FLAG_BYTE);
    checkReleased();
    if (r < 0)
        failOr(QStringLiteral("Seek failed in %1 (%2)").arg(s_.name).arg(r));
    av_->avcodec_flush_buffers(cc_);
    if (swr_ && swrRate_ != rate_)
        av_->swr_init(swr_); // drop the resampler's history
    draining_ = false;
    firstAfterSeek_ = true;
    nextPts_ = std::max<qint64>(0, fromFrame);
}

void Decoding::seekTo(qint64 frame) {
    target_ = std::max<qint64>(0, frame);
    pos_ = target_;
    chunkFill_ = 0;
    aligning_ = true;
    seekRetry_ = 0;
    if (fresh_ && target_ == 0) {
        // Still at the start after opening: decoding from here is exact, no need to seek.
        firstAfterSeek_ = true;
        nextPts_ = 0;
        return;
    }
    seekStream(target_ - preroll_);
}

qint64 Decoding::positionOf(const AVFrame *f) const {
    qint64 pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return nextPts_;
    return av_->av_rescale_q_rnd(pts - startPts_, st_->time_base, AVRational{1, rate_},
                                 AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

Decoding::Step Decoding::consume(AVFrame *f) {
    const qint64 n = f->nb_samples;
    if (n < 1)
        return Step::more;
    const qint64 p = positionOf(f);
    qint64 skip = 0;
    if (aligning_) {
        if (firstAfterSeek_ && p > target_ && seekRetry_ < 3) {
            // The demuxer landed past the frame asked for: go further back.
            ++seekRetry_;
            const qint64 back = seekRetry_ == 1 ? qint64(rate_) * 2 : seekRetry_ == 2 ? qint64(rate_) * 20 : target_;
            seekStream(target_ - preroll_ - back);
            return Step::reseek;
        }
        firstAfterSeek_ = false;
        if (p + n <= target_) {
            nextPts_ = p + n;
            return Step::more;
        }
        skip = std::clamp<qint64>(target_ - p, 0, n);
        aligning_ = false;
    }
    nextPts_ = p + n;

    // Channels are picked by index, so only the sample format, the count and the rate matter.
    const int frameRate = f->sample_rate > 0 ? f->sample_rate : rate_;
    if (!swr_ || f->format != swrFormat_ || frameRate != swrRate_ || f->ch_layout.nb_channels != swrLayout_.nb_channels)
        setUpConverter(AVSampleFormat(f->format), f->ch_layout, frameRate);
    const int channels = swrLayout_.nb_channels;
    const int bps = av_->av_get_bytes_per_sample(swrFormat_);
    const bool planar = av_->av_sample_fmt_is_planar(swrFormat_);
    for (int c = 0; c < channels; ++c) {
        inPlanes_[size_t(c)] = planar ? f->extended_data[c] + skip * bps : f->extended_data[0] + skip * bps * channels;
        if (!planar)
            break;
    }
    const qint64 count = n - skip;
    const int room = av_->swr_get_out_samples(swr_, int(count)) + 16;
    if (converted_.size() < size_t(room) * 2)
        converted_.resize(size_t(room) * 2);
    uint8_t *out = reinterpret_cast<uint8_t *>(converted_.data());
    const int made = av_->swr_convert(swr_, &out, room, inPlanes_.data(), int(count));
    if (made < 0)
        fail(QStringLiteral("Decode failed in %1 (%2)").arg(s_.name).arg(made));
    return append(converted_.data(), made) ? Step::more : Step::interrupted;
}

bool Decoding::append(const float *frames, qint64 count) {
    while (count > 0) {
        const qint64 m = std::min<qint64>(count, chunkFrames - chunkFill_);
        std::memcpy(chunk_.data() + 2 * chunkFill_, frames, size_t(m) * 2 * sizeof(float));
        chunkFill_ += m;
        frames += 2 * m;
        count -= m;
        if (chunkFill_ == chunkFrames && !flushChunk())
            return false;
    }
    return true;
}

bool Decoding::flushChunk() {
    if (chunkFill_ == 0)
        return true;
    const bool done = s_.ring.write(chunk_.data(), 2 * chunkFill_, [this] { return aborting(); });
    if (!done)
        return false;
    pos_ += chunkFill_;
    chunkFill_ = 0;
    s_.setReadyGen(gen_);
    return true;
}

Decoding::Step Decoding::step() {
    for (;;) {
        const int r = av_->avcodec_receive_frame(cc_, frame_);
        if (r == 0) {
            const Step st = consume(frame_);
            av_->av_frame_unref(frame_);
            if (st != Step::more)
                return st;
            continue;
        }
        if (r == AVERROR_EOF)
            return Step::end;
        if (r == AVERROR(EAGAIN))
            break;
        if (r == AVERROR_INVALIDDATA)
            continue; // a damaged frame: skip it as players do
        checkReleased();
        failOr(QStringLiteral("Decode failed in %1 (%2)").arg(s_.name).arg(r));
    }
    if (draining_)
        return Step::end;
    const int r = av_->av_read_frame(ic_, pkt_);
    fresh_ = false;
    if (r < 0) {
        checkReleased();
        if (r != AVERROR_EOF && !av_->avio_feof(ic_->pb) && !s_.source->failure())
            fail(QStringLiteral("Decode failed in %1 (%2)").arg(s_.name).arg(r));
        draining_ = true;
        av_->avcodec_send_packet(cc_, nullptr);
        return Step::more;
    }
    if (pkt_->stream_index == streamIndex_) {
        const int sent = av_->avcodec_send_packet(cc_, pkt_);
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
            av_->av_packet_unref(pkt_);
            failOr(QStringLiteral("Decode failed in %1 (%2)").arg(s_.name).arg(sent));
        }
    }
    av_->av_packet_unref(pkt_);
    return Step::more;
}

// At the end of the file: a source failure far from the known end is an error, near it a normal end.
bool Decoding::endOfStream() {
    if (auto failure = s_.source->failure()) {
        const qint64 frames = pos_ + chunkFill_;
        if (lengthFrames_ >= 1 && frames < lengthFrames_ - prematureEndSeconds * rate_)
            std::rethrow_exception(failure);
    }
    return flushChunk();
}

void Decoding::run() {
    checkReleased();
    av_ = Ffmpeg::load();
    if (!av_)
        fail(Ffmpeg::loadError());
    static std::once_flag logHook;
    std::call_once(logHook, [this] { av_->av_log_set_callback(logFromFfmpeg); });
    open();
    {
        UnfairGuard g(s_.stateLock);
        s_.sampleRate = rate_;
        s_.durationUs = StemDecoder::durationUsFor(lengthFrames_, rate_);
    }
    s_.markPrepared(false);
    chunk_.assign(size_t(chunkFrames) * 2, 0.0f);
    checkReleased();

    bool atEnd = false;
    for (;;) {
        std::unique_lock lock(s_.seekMutex);
        if (s_.pendingGen == gen_ && atEnd) {
            s_.ring.setEndOfStream();
            s_.setReadyGen(gen_);
            while (!s_.releasedFlag && s_.pendingGen == gen_) {
                s_.seekCv.wait_for(lock, s_.endSlice);
                if (!s_.releasedFlag && s_.pendingGen == gen_) {
                    s_.ring.setEndOfStream();
                    s_.setReadyGen(gen_);
                }
            }
            if (s_.releasedFlag)
                throw Released();
            continue;
        }
        if (s_.pendingGen != gen_) {
            const int gen = s_.pendingGen;
            const qint64 frame = s_.pendingFrame;
            lock.unlock();
            s_.ring.reset(true);
            gen_ = gen;
            atEnd = false;
            seekTo(frame);
        } else {
            lock.unlock();
        }
        checkReleased();

        Step st = step();
        if (st == Step::end) {
            if (endOfStream())
                atEnd = true;
        }
        checkReleased();
        // No yield while a track starts: beside busy programs each one waited out their slices, and the first
        // sound came later, not sooner.
    }
}

} // namespace

StemDecoder::StemDecoder(DecoderPool &pool, const QString &name, std::shared_ptr<ResourceDataSource> source,
                         qint64 ringFrames, const QString &hint)
    : s_(std::make_shared<State>(pool, name, std::move(source), ringFrames, fileType(hint))) {}

StemDecoder::~StemDecoder() { release(); }

qint64 StemDecoder::durationUsFor(qint64 frames, int rate) {
    if (frames < 1 || rate < 1)
        return 0;
    return FrameMath::mulDiv(frames, 1'000'000, rate); // a header may claim any length
}

quint32 StemDecoder::fileType(const QString &hint) {
    const QString h = hint.toLower();
    for (const Container &c : containers)
        for (const char *name : c.names)
            if (h == QLatin1String(name))
                return c.type;
    return 0;
}

void StemDecoder::setWaitSlice(std::chrono::milliseconds slice) {
    s_->endSlice = slice;
    s_->ring.setWriterSlice(slice);
}

void StemDecoder::start(int gen, qint64 frame) {
    {
        std::lock_guard g(s_->seekMutex);
        if (s_->started)
            return;
        s_->started = true;
        s_->pendingGen = gen;
        s_->pendingFrame = frame;
        s_->pendingGenNow = gen;
    }
    s_->seekCv.notify_all();
    s_->ring.signal();
    // The thread keeps the shared state alive; the pool stops and joins it at the latest when it goes.
    s_->pool.start([captured = s_](std::stop_token stop) mutable {
        std::shared_ptr<State> s = std::move(captured);
        std::stop_callback onStop(stop, [raw = s.get()] { raw->release(); });
        // At the program's own priority: lowered, decoders fell behind the music on a busy machine and the
        // mixer stopped to buffer several times a minute (the output soak's refused case: 7 stops in 15 s
        // against none).
        AudioThread::begin(QStringLiteral("stem-") + s->name);
        {
            Decoding decoding(*s);
            try {
                decoding.run();
            } catch (const Released &) {
            } catch (...) {
                const auto error = std::current_exception();
                bool released;
                {
                    std::lock_guard g(s->seekMutex);
                    released = s->releasedFlag;
                }
                if (!released) {
                    QString text = DecodeError::textOf(error);
                    Log::e(QStringLiteral("decoder"), s->name + QStringLiteral(" failed: ") + text);
                    UnfairGuard g(s->stateLock);
                    s->error = error;
                    s->errorText = text;
                }
                s->ring.setEndOfStream();
                s->setReadyGen(failedGen);
            }
        } // FFmpeg's contexts are gone here
        // Released or finished with the file: the close (the cache's release and its save) runs here,
        // never on the releasing thread, which may be the mixer's.
        bool closeHere;
        {
            std::lock_guard g(s->seekMutex);
            s->threadDone = true;
            closeHere = s->closeOwed;
        }
        if (closeHere) {
            s->source->close();
            s->pool.paid();
        }
        s->markPrepared(true);
    });
}

void StemDecoder::seek(int gen, qint64 frame) {
    {
        std::lock_guard g(s_->seekMutex);
        s_->pendingGen = gen;
        s_->pendingFrame = frame;
        s_->pendingGenNow = gen;
    }
    s_->seekCv.notify_all();
    s_->ring.signal();
}

void StemDecoder::release() { s_->release(); }

void StemDecoder::State::release() {
    // Allocation-free unless the thread is stuck in a read: the mixer thread releases at every hand-over.
    bool wasStarted, wasDone;
    {
        std::lock_guard g(seekMutex);
        if (releasedFlag)
            return;
        releasedFlag = true;
        releasedNow = true;
        wasStarted = started;
        wasDone = threadDone;
        if (started && !threadDone) {
            closeOwed = true;
            pool.owe(); // the thread closes as it ends
        }
    }
    seekCv.notify_all();
    ring.signal();
    if (!wasStarted || wasDone || reading)
        pool.close([src = source] { src->close(); });
    if (!wasStarted)
        markPrepared(true); // never started: nobody waits for a thread that will not come
}

bool StemDecoder::isPrepared() const {
    std::lock_guard g(s_->preparedMutex);
    return s_->isPrepared;
}

bool StemDecoder::waitPrepared(std::chrono::milliseconds timeout) const {
    std::unique_lock g(s_->preparedMutex);
    return s_->preparedCv.wait_for(g, timeout, [this] { return s_->isPrepared; });
}

bool StemDecoder::waitEnded(std::chrono::milliseconds timeout) const {
    std::unique_lock g(s_->preparedMutex);
    return s_->preparedCv.wait_for(g, timeout, [this] { return s_->ended; });
}

const QString &StemDecoder::name() const { return s_->name; }
FloatRing &StemDecoder::ring() { return s_->ring; }
quint32 StemDecoder::typeHint() const { return s_->typeHint; }

int StemDecoder::sampleRate() const {
    UnfairGuard g(s_->stateLock);
    return s_->sampleRate;
}

qint64 StemDecoder::durationUs() const {
    UnfairGuard g(s_->stateLock);
    return s_->durationUs;
}

int StemDecoder::readyGen() const {
    UnfairGuard g(s_->stateLock);
    return s_->readyGen;
}

bool StemDecoder::failed() const {
    UnfairGuard g(s_->stateLock);
    return s_->error != nullptr;
}

QString StemDecoder::errorMessage() const {
    UnfairGuard g(s_->stateLock);
    return s_->errorText;
}

std::exception_ptr StemDecoder::error() const {
    UnfairGuard g(s_->stateLock);
    return s_->error;
}
