#pragma once
// The diagnostic log: one file "quavora.log" in Caches. Any thread; write() never fails.
#include <QString>
#include <mutex>

class Log {
public:
    enum class Level { debug, info, error };

    static Log &shared();
    void write(Level level, const QString &tag, const QString &message);

    static void d(const QString &tag, const QString &msg) { shared().write(Level::debug, tag, msg); }
    static void i(const QString &tag, const QString &msg) { shared().write(Level::info, tag, msg); }
    static void e(const QString &tag, const QString &msg) { shared().write(Level::error, tag, msg); }

    QString path() const;

private:
    Log() = default;
    std::mutex lock_;
};
