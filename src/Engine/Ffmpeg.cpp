#include "Engine/Ffmpeg.h"

#include <QLibrary>
#include <atomic>
#include <mutex>

namespace {
std::once_flag once;
std::atomic<const Ffmpeg *> table{nullptr};
QString failure;
// The opened libraries, kept for good: held here rather than forgotten, so a leak check at exit does
// not count them.
QLibrary *opened[4] = {};

// The libraries this build was compiled against, by their major version: a newer one on the machine
// would not match the structures in the headers.
struct Lib {
    const char *name;
    int major;
};
constexpr Lib libs[] = {{"avformat", LIBAVFORMAT_VERSION_MAJOR},
                        {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                        {"avutil", LIBAVUTIL_VERSION_MAJOR},
                        {"swresample", LIBSWRESAMPLE_VERSION_MAJOR}};
} // namespace

const Ffmpeg *Ffmpeg::load() {
    std::call_once(once, [] {
        // Never unloaded: decoders and FFmpeg's own threads may still run when statics go.
        static_assert(std::size(opened) == std::size(libs));
        for (size_t i = 0; i < std::size(libs); ++i) {
            opened[i] = new QLibrary(QString::fromLatin1(libs[i].name), libs[i].major);
            if (!opened[i]->load()) {
                failure = QStringLiteral("The audio decoder's libraries could not be opened (%1)")
                              .arg(opened[i]->errorString());
                return;
            }
        }
        const auto resolve = [&](const char *symbol) -> QFunctionPointer {
            for (QLibrary *lib : opened)
                if (QFunctionPointer f = lib->resolve(symbol))
                    return f;
            return nullptr;
        };
        auto *t = new Ffmpeg;
#define QUAVORA_FFMPEG_RESOLVE(name)                                                                                   \
    t->name = reinterpret_cast<decltype(&::name)>(resolve(#name));                                                     \
    if (!t->name) {                                                                                                    \
        failure = QStringLiteral("The audio decoder's libraries lack %1").arg(QLatin1String(#name));                   \
        delete t;                                                                                                      \
        return;                                                                                                        \
    }
        QUAVORA_FFMPEG_FUNCTIONS(QUAVORA_FFMPEG_RESOLVE)
#undef QUAVORA_FFMPEG_RESOLVE
        table.store(t, std::memory_order_release);
    });
    return table.load(std::memory_order_acquire);
}

const Ffmpeg *Ffmpeg::loaded() { return table.load(std::memory_order_acquire); }

QString Ffmpeg::loadError() {
    load();
    return failure;
}
