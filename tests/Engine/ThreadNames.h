#pragma once
// Looks up this process's threads by name (/proc). Test thread.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <chrono>
#include <thread>

namespace threadnames {

inline bool existsNow(const QString &name) {
    for (const QString &t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

// Threads name themselves as they start: give them a moment.
inline bool exists(const QString &name, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!existsNow(name)) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace threadnames
