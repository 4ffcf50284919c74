#include "Core/Log.h"
#include "Core/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

Log &Log::shared() {
    static Log *log = new Log; // process-wide, never torn down so late writers stay safe
    return *log;
}

QString Log::path() const { return QDir(Paths::caches()).filePath(QStringLiteral("quavora.log")); }

void Log::write(Level level, const QString &tag, const QString &message) {
    const char letter = level == Level::debug ? 'D' : level == Level::info ? 'I' : 'E';
    const QString line = QStringLiteral("%1 %2 [%3] %4\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd HH:mm:ss.zzz")))
                             .arg(QChar::fromLatin1(letter))
                             .arg(tag, message);
    std::lock_guard g(lock_);
    QFile f(path());
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8());
}
