/*
 * Names the calling thread, reports its denormal handling and passes real-time requests to the
 * platform layer.
 */
#include "Engine/AudioThread.h"

#include "Platform/Realtime.h"

#include <algorithm>
#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace AudioThread {

bool denormalsFlushed() {
#if defined(__x86_64__) || defined(__i386__)
    // Both modes are needed: one zeroes denormal results, the other denormal inputs.
    return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON && _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
#else
    return false;
#endif
}

bool requestRealtime(int timeoutMs) { return Realtime::request(timeoutMs); }

void setName(const QString &name) {
    QByteArray utf8 = name.toUtf8();
    // Linux keeps 15 bytes; never cut inside a multi-byte character.
    int n = std::min<int>(utf8.size(), 15);
    // utf8[n] is the first byte dropped. With 14 ASCII letters and "é", byte 15 is a continuation
    // byte, so n becomes 14.
    while (n > 0 && n < utf8.size() && (quint8(utf8[n]) & 0xC0) == 0x80)
        --n;
    utf8.truncate(n);
    pthread_setname_np(pthread_self(), utf8.constData());
}

QString currentName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return QString::fromUtf8(buf);
}

} // namespace AudioThread
