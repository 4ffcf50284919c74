#include "Core/Log.h"
#include "Core/AsideCopy.h"
#include "Core/AtomicFile.h"
#include "Core/Paths.h"
#include "Core/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <cmath>
#include <unistd.h>

Log &Log::shared() {
    // Process-wide and never torn down, so late writers stay safe.
    static Log *log = new Log(QDir(Paths::caches()).filePath(QStringLiteral("quavora.log")));
    return *log;
}

Log::Log(QString path) : path_(std::move(path)) {}

QString Log::redact(const QString &message) {
    // Key, then separators, then the value. Any name ending in "token" is caught ("authToken", "X-Emby-Token").
    // A value opened by a double quote runs to the closing quote, so a password with spaces is masked whole;
    // an authorization scheme word takes the credential after it along.
    // Separators may be percent-encoded ("%3D"), tabs, spaces of any width or an arrow ("->"); an API key
    // is named with or without its underscore or hyphen ("ApiKey", "api-key").
    static const QRegularExpression secret(
        QStringLiteral(R"((X-Plex-Token|X-Stem-Token|token|Authorization|api[_-]?key|password|pw))"
                       R"(((?:[=:"'\t\r\n\v\f\p{Zs}]|->|=>|%3D|%3A|%22|%27|%20|%09|%0A|%0D)+))"
                       R"(((?<=")(?:[^"\\]|\\.)+|(?:(?:Basic|Bearer|Digest)\s+)?(?:[^&\s"',}%]|%(?!26))+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The password of an address's user part: "http://user:SECRET@host/".
    static const QRegularExpression userInfo(QStringLiteral(R"((://[^/\s:@]*:)[^/\s@]+@)"));
    QString out = message;
    out.replace(secret, QStringLiteral("\\1\\2<redacted>"));
    return out.replace(userInfo, QStringLiteral("\\1<redacted>@"));
}

QString Log::escapeControls(const QString &text) {
    // A value from a server or a file may hold a line break: escaped, it can't forge a line of its own.
    qsizetype i = 0;
    while (i < text.size() && !isControl(text[i]))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isControl(c))
            out += c;
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0');
    }
    return out;
}

bool Log::isControl(QChar c) {
    const char16_t u = c.unicode();
    // Tabs stay; C0, DEL, C1 and the Unicode line and paragraph separators do not.
    return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

QByteArray Log::stamped(Level level, const QString &tag, const QString &message) {
    const char letter = level == Level::debug ? 'D' : level == Level::info ? 'I' : 'E';
    return (QDateTime::currentDateTime().toString(QStringLiteral("MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') +
            QLatin1Char(letter) + QStringLiteral(" [") + escapeControls(tag) + QStringLiteral("] ") +
            escapeControls(redact(message)) + QLatin1Char('\n'))
        .toUtf8();
}

void Log::write(Level level, const QString &tag, const QString &message) {
    if (level == Level::debug && !verbose())
        return;
    // Stamp and masking happen before the lock: lines from different threads may stand slightly out of order.
    const QByteArray line = stamped(level, tag, message);
    std::lock_guard g(lock_);
    QFile f;
    if (!openToAppend(f))
        return;
    if (f.size() > maxBytes) {
        f.close();
        trim();
        if (!openToAppend(f))
            return;
    }
    append(f, line);
}

bool Log::openToAppend(QFile &f) {
    // Unbuffered: a write that the disk refuses in part is seen at once, not at a later flush.
    const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    RegularFile::Status why = RegularFile::Status::cannotOpen;
    if (RegularFile::open(path_, mode, f, &why))
        return true;
    if (why == RegularFile::Status::cannotOpen) {
        QDir().mkpath(QFileInfo(path_).absolutePath()); // Caches may have been purged
        return RegularFile::open(path_, mode, f);
    }
    // A pipe, a device or a folder in the log's place would stall or swallow every line: it goes aside,
    // the log starts again beside it and says so.
    const QString aside = AsideCopy::freeName(path_);
    if (!QFile::rename(path_, aside) || !RegularFile::open(path_, mode, f))
        return false;
    append(f, stamped(Level::error, QStringLiteral("log"),
                      QFileInfo(path_).fileName() +
                          QStringLiteral(" was not a regular file (a pipe, a device or a folder); moved aside as ") +
                          QFileInfo(aside).fileName()));
    return true;
}

void Log::append(QFile &f, const QByteArray &line) {
    // A line cut short earlier (a full disk, a crash) is ended first, so the next one never joins it.
    const qint64 at = f.size();
    char last = '\n';
    QByteArray out;
    if (at > 0 && ::pread(f.handle(), &last, 1, at - 1) == 1 && last != '\n')
        out += '\n';
    out += line;
    if (f.write(out) == out.size())
        return;
    // Refused in part: the file goes back to where the line began, so a line is there whole or not at all.
    // Should that fail too, the check above ends the cut line before the next one.
    f.resize(at);
}

void Log::trim() {
    QFile f;
    if (!RegularFile::open(path_, QIODevice::ReadOnly, f))
        return;
    const qint64 size = f.size();
    if (size > keptBytes && !f.seek(size - keptBytes))
        return;
    QByteArray tail = f.read(keptBytes);
    f.close();
    const qsizetype lf = tail.indexOf('\n');
    if (lf >= 0)
        tail.remove(0, lf + 1); // keep whole lines only
    AtomicFile::write(path_, tail);
}

QByteArray Log::readBack() {
    RegularFile::Result r = RegularFile::read(path_, readBytes);
    if (r.status == RegularFile::Status::tooLarge) {
        trim(); // as the next line would
        r = RegularFile::read(path_, readBytes);
    }
    return r.status == RegularFile::Status::read ? r.data : QByteArray();
}

void Log::clear() {
    std::lock_guard g(lock_);
    QFile::remove(path_);
}

QString Log::read() {
    QByteArray body;
    {
        std::lock_guard g(lock_);
        body = readBack();
    }
    return QString::fromUtf8(body);
}

QString Log::exportPath() const {
    return QDir(QFileInfo(path_).absolutePath()).filePath(QStringLiteral("exports/quavora-log.txt"));
}

static QString appProperty(const char *name, const QString &fallback) {
    const QVariant v = QCoreApplication::instance() ? QCoreApplication::instance()->property(name) : QVariant();
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
        return v.toString();
    return fallback.isEmpty() ? QStringLiteral("?") : fallback;
}

static QString deviceModel() {
    QFile f(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(f.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QSysInfo::currentCpuArchitecture();
}

static int refreshRate() {
    // Screens belong to the GUI thread; elsewhere the rate is not known.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || !QGuiApplication::primaryScreen())
        return 0;
    const double hz = QGuiApplication::primaryScreen()->refreshRate();
    return std::isfinite(hz) && hz > 0 && hz < 10000 ? int(std::lround(hz)) : 0;
}

QString Log::header(const QString &outputs) const {
    const QString version = appProperty("QuavoraVersionLabel", QCoreApplication::applicationVersion());
    const QString build = appProperty("QuavoraBuild", QString());
    const QString dot = QStringLiteral(" \u00B7 ");
    return QStringLiteral("Quavora ") + version + QStringLiteral(" (") + build + QStringLiteral(")\n") + deviceModel() +
           dot + QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion() + dot +
           QString::number(refreshRate()) + QStringLiteral(" Hz\n") + QStringLiteral("Verbose logging: ") +
           (verbose() ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral("\nOutput: ") + outputs +
           QStringLiteral("\n\n");
}

void Log::setOutputs(std::function<QString()> describe) {
    std::lock_guard g(lock_);
    outputs_ = std::move(describe);
}

QString Log::exportLog() {
    std::function<QString()> outputs;
    {
        std::lock_guard g(lock_);
        outputs = outputs_;
    }
    const QString head = header(outputs ? outputs() : QStringLiteral("none"));
    QByteArray body;
    {
        std::lock_guard g(lock_);
        body = readBack();
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        body.clear(); // not text: the header alone

    // Exports hold the listener's library paths and server names: a private directory, not shared /tmp.
    const QString out = exportPath();
    const QString dir = QFileInfo(out).absolutePath();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    AtomicFile::write(out, head.toUtf8() + body, nullptr, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return out;
}
