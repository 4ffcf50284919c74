#include "Engine/AudioThread.h"

#include "Core/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace AudioThread {

bool denormalsFlushed() {
#if defined(__x86_64__) || defined(__i386__)
    return _MM_GET_FLUSH_ZERO_MODE() == _MM_FLUSH_ZERO_ON && _MM_GET_DENORMALS_ZERO_MODE() == _MM_DENORMALS_ZERO_ON;
#else
    return false;
#endif
}

void lowerPriority() {
    // On Linux the nice value is per thread when addressed by thread id.
    const auto tid = id_t(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        setpriority(PRIO_PROCESS, tid, std::min(now + 5, 19));
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

QVariant brokerProperty(QDBusConnection &bus, const QString &name, int timeoutMs) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << kService << name;
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

bool requestRealtime(int timeoutMs) {
    const auto tid = quint64(syscall(SYS_gettid));
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Log::i(QStringLiteral("audio"), QStringLiteral("No system bus: the output thread keeps normal priority"));
        return false;
    }
    bool ok = false;
    const int maxPriority = brokerProperty(bus, QStringLiteral("MaxRealtimePriority"), timeoutMs).toInt(&ok);
    if (!ok || maxPriority < 1) {
        Log::i(QStringLiteral("audio"), QStringLiteral("No real-time broker: the output thread keeps normal priority"));
        return false;
    }
    // The broker only serves processes whose real-time CPU budget is capped at or below its own limit.
    const qlonglong budgetUs = brokerProperty(bus, QStringLiteral("RTTimeUSecMax"), timeoutMs).toLongLong(&ok);
    rlimit lim{};
    if (ok && budgetUs > 0 && getrlimit(RLIMIT_RTTIME, &lim) == 0 &&
        (lim.rlim_max == RLIM_INFINITY || lim.rlim_max > rlim_t(budgetUs))) {
        lim.rlim_cur = lim.rlim_max = rlim_t(budgetUs);
        setrlimit(RLIMIT_RTTIME, &lim);
    }
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    m << QVariant::fromValue(tid) << QVariant::fromValue(quint32(std::min(maxPriority, 10)));
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Log::i(QStringLiteral("audio"),
               QStringLiteral("Real-time priority refused (%1): the output thread keeps normal priority")
                   .arg(reply.errorName()));
        return false;
    }
    return true;
}

void setName(const QString &name) {
    QByteArray utf8 = name.toUtf8();
    // Linux keeps 15 bytes; never cut inside a multi-byte character.
    int n = std::min<int>(utf8.size(), 15);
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
