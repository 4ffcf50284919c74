#pragma once
// The diagnostic log: one file "quavora.log" in Caches, one line per event, credentials masked before
// anything is written, cut back to its last 256 KiB once it passes 512 KiB. Any thread; write() never
// fails to the caller and lines never interleave.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class QFile;

class Log {
public:
    enum class Level { debug, info, error };

    static constexpr qint64 maxBytes = 524288;  // above this the file is cut
    static constexpr qint64 keptBytes = 262144; // what a cut keeps (from a line boundary)
    // The most read back at once (viewer, export); a larger file is cut first, as the next line would.
    static constexpr qint64 readBytes = 2 * maxBytes;

    // The program's log, in Caches. Tests make their own over any path.
    static Log &shared();
    explicit Log(QString path);
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    // Debug lines are written only while verbose logging is on (the setting "verboseLogging").
    void write(Level level, const QString &tag, const QString &message);
    void clear();
    // The whole file as UTF-8 text, read under the lock so a line is wholly in it or not at all; empty
    // when the file is missing, unreadable or not a regular file.
    QString read();
    // Writes the header and the whole log to "quavora-log.txt" in a private directory (mode 0700,
    // file 0600) and returns its path, also when writing failed.
    QString exportLog();
    // What the export header names as the audio outputs; the platform layer installs it at launch
    // ("none" until then). Called on the exporting thread.
    void setOutputs(std::function<QString()> describe);

    void setVerbose(bool on) { verbose_.store(on, std::memory_order_relaxed); }
    bool verbose() const { return verbose_.load(std::memory_order_relaxed); }
    QString path() const { return path_; }
    QString exportPath() const;

    // The message with every credential value replaced by "<redacted>", keys and separators kept.
    static QString redact(const QString &message);
    // The text with line breaks as "\n" and "\r" and other control characters as "\xHH" (tabs stay), so
    // one call writes one line whatever a server or a file put in the text.
    static QString escapeControls(const QString &text);
    // The export's header: version, device, verbose flag, audio outputs, then an empty line. The
    // version is the application's version unless the application property "QuavoraVersionLabel"
    // names one; the build is the application property "QuavoraBuild"; "?" when missing.
    QString header(const QString &outputs) const;

    static void d(const QString &tag, const QString &msg) { shared().write(Level::debug, tag, msg); }
    static void i(const QString &tag, const QString &msg) { shared().write(Level::info, tag, msg); }
    static void e(const QString &tag, const QString &msg) { shared().write(Level::error, tag, msg); }

private:
    static bool isControl(QChar c);
    static QByteArray stamped(Level level, const QString &tag, const QString &message);
    // With the lock held: the log opened to append to, only as a regular file (whatever else is in its
    // place goes aside); a line appended whole, or none of it; the cut; the file read back within readBytes.
    bool openToAppend(QFile &f);
    void append(QFile &f, const QByteArray &line);
    void trim();
    QByteArray readBack();

    const QString path_;
    std::mutex lock_; // every access to the file
    std::atomic<bool> verbose_{false};
    std::function<QString()> outputs_; // under lock_
};
