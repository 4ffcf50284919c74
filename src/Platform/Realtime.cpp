/*
 * Gives the calling thread better scheduling, by blocking D-Bus calls to RealtimeKit or by its own
 * niceness limit. request() reads the broker's highest priority, lowers the process's real-time
 * CPU limit to the broker's, and only then asks for the thread to be made real-time. raiseNice()
 * tries setpriority first and turns to the broker when that gains nothing. A function installed by
 * setBroker() answers request() in the broker's place and turns raiseNice() into a no-op; one
 * mutex guards it.
 */
#include "Platform/Realtime.h"

#include "Core/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Realtime {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// An error, a timeout or an empty reply gives an invalid QVariant, whose toInt and toLongLong set
// `ok` to false; callers detect a missing broker that way.
QVariant brokerProperty(QDBusConnection &bus, const QString &name, int timeoutMs) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << kService << name;
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The calling thread's name, for the log.
QString threadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return QString::fromUtf8(buf);
}

std::mutex brokerLock;
std::function<bool()> standIn;

} // namespace

void setBroker(std::function<bool()> grant) {
    std::lock_guard g(brokerLock);
    standIn = std::move(grant);
}

bool request(int timeoutMs) {
    {
        std::lock_guard g(brokerLock);
        // The function runs with brokerLock held, so it must not call back into this namespace:
        // the mutex is not recursive.
        if (standIn)
            return standIn();
    }
    const auto tid = quint64(syscall(SYS_gettid));
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Log::i(QStringLiteral("audio"), QStringLiteral("No system bus: %1 keeps normal priority").arg(threadName()));
        return false;
    }
    bool ok = false;
    const int maxPriority = brokerProperty(bus, QStringLiteral("MaxRealtimePriority"), timeoutMs).toInt(&ok);
    if (!ok || maxPriority < 1) {
        Log::i(QStringLiteral("audio"),
               QStringLiteral("No real-time broker: %1 keeps normal priority").arg(threadName()));
        return false;
    }
    // The broker only serves processes whose real-time CPU budget is capped at or below its own limit.
    const qlonglong budgetUs = brokerProperty(bus, QStringLiteral("RTTimeUSecMax"), timeoutMs).toLongLong(&ok);
    rlimit lim{};
    // Only ever lowers the limit: with a budget of 200000, an unlimited hard limit becomes 200000
    // while one of 100000 stays. It applies to the whole process, and an unprivileged process
    // cannot raise its hard limit again.
    if (ok && budgetUs > 0 && getrlimit(RLIMIT_RTTIME, &lim) == 0 &&
        (lim.rlim_max == RLIM_INFINITY || lim.rlim_max > rlim_t(budgetUs))) {
        lim.rlim_cur = lim.rlim_max = rlim_t(budgetUs);
        setrlimit(RLIMIT_RTTIME, &lim);
    }
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    // The argument types must match the method's D-Bus signature, unsigned 64-bit then unsigned
    // 32-bit. A broker maximum of 20 asks for 10, a maximum of 5 for 5.
    m << QVariant::fromValue(tid) << QVariant::fromValue(quint32(std::min(maxPriority, 10)));
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Log::i(QStringLiteral("audio"), QStringLiteral("Real-time priority refused (%1): %2 keeps normal priority")
                                            .arg(reply.errorName(), threadName()));
        return false;
    }
    return true;
}

int raiseNice(int timeoutMs) {
    {
        std::lock_guard g(brokerLock);
        if (standIn)
            return 0;
    }
    const auto tid = pid_t(syscall(SYS_gettid));
    // The limit's value v allows a niceness down to 20 - v.
    rlimit lim{};
    if (getrlimit(RLIMIT_NICE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur > 20) {
        // A limit of 30 gives -10 and 40 gives -20; capping at 40 before the cast keeps huge
        // limits within int.
        const int floor = std::max(-20, 20 - int(std::min<rlim_t>(lim.rlim_cur, 40)));
        // On Linux a thread id here changes that thread alone. If the call fails, the broker is
        // tried next.
        if (floor < 0 && setpriority(PRIO_PROCESS, id_t(tid), floor) == 0) {
            Log::i(QStringLiteral("audio"), QStringLiteral("%1 runs at niceness %2").arg(threadName()).arg(floor));
            return floor;
        }
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return 0;
    bool ok = false;
    const int minNice = brokerProperty(bus, QStringLiteral("MinNiceLevel"), timeoutMs).toInt(&ok);
    if (!ok || minNice >= 0)
        return 0;
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadHighPriority"));
    // Niceness is negative, so this argument is signed, unlike the priority in request().
    m << QVariant::fromValue(quint64(tid)) << QVariant::fromValue(qint32(minNice));
    if (bus.call(m, QDBus::Block, timeoutMs).type() != QDBusMessage::ReplyMessage)
        return 0;
    Log::i(QStringLiteral("audio"), QStringLiteral("%1 runs at niceness %2").arg(threadName()).arg(minNice));
    return minNice;
}

} // namespace Realtime
