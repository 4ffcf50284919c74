#pragma once
// The troubleshooting rows and the log viewer: verbose logging, the sound output's dropouts and priority,
// the log's text, the file prepared for export, saving a copy, opening its folder, clearing. File work runs in order on a worker of its own;
// its results land on the GUI thread. GUI thread.
#include "UI/Settings/SettingsDeps.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Log;
class PlayerPort;
class Settings;

class DiagnosticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool verbose READ verbose WRITE setVerbose NOTIFY verboseChanged)
    // The viewer's text: the log, or "Nothing logged yet." while it is empty.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY textChanged)
    // Whether the first read (or the last refresh) has landed.
    Q_PROPERTY(bool loaded READ loaded NOTIFY textChanged)
    // "Prepare Log for Export" until a file is prepared, then "Export Log".
    Q_PROPERTY(QString exportTitle READ exportTitle NOTIFY preparedChanged)
    Q_PROPERTY(bool prepared READ prepared NOTIFY preparedChanged)
    Q_PROPERTY(QString preparedPath READ preparedPath NOTIFY preparedChanged)
    // Gaps the output played for want of audio: "None", or the count and the longest ("2, longest 40 ms").
    Q_PROPERTY(QString dropouts READ dropouts NOTIFY outputChanged)
    // "Granted" or "Not granted": whether the mixing and output threads run with real-time priority.
    Q_PROPERTY(QString realtime READ realtime NOTIFY outputChanged)
    // What the sound server's buffer holds now ("60 ms"; it grows after underruns and shrinks back), or
    // "None" without a sound server.
    Q_PROPERTY(QString buffer READ buffer NOTIFY outputChanged)
public:
    explicit DiagnosticsModel(QObject *parent = nullptr); // QML: the installed App's services, the shared log
    // "verboseLogging" of the store, which `log` follows; a folder opens nothing without `open`; no log
    // rows without `log`.
    DiagnosticsModel(SettingsDeps deps, Log *log, QObject *parent = nullptr);
    ~DiagnosticsModel() override;

    bool verbose() const;
    void setVerbose(bool on);
    QString text() const;
    bool empty() const { return text_.isEmpty(); }
    bool loaded() const { return loaded_; }
    QString exportTitle() const;
    bool prepared() const { return !prepared_.isEmpty(); }
    QString preparedPath() const { return prepared_; }
    QString dropouts() const;
    QString realtime() const;
    QString buffer() const;

    // Reads the whole log again into `text`.
    Q_INVOKABLE void refresh();
    // Writes the export file; the row then offers it.
    Q_INVOKABLE void prepare();
    // Deletes the log and forgets the prepared file.
    Q_INVOKABLE void clear();
    // Copies the prepared file to `target` (a file URL or path); `saved` tells how it went.
    Q_INVOKABLE void saveAs(const QUrl &target);
    // Opens the private folder of the prepared file.
    Q_INVOKABLE void showInFolder();
    // Waits for the file work queued so far (tests, teardown).
    void waitIdle();

signals:
    void verboseChanged();
    void textChanged();
    void preparedChanged();
    void saved(bool ok, const QString &error);
    void outputChanged();

private:
    // Runs `work` on the worker, then `done` with its result on the GUI thread unless this model went.
    template <typename T>
    void run(std::function<T()> work, std::function<void(DiagnosticsModel &, T)> done);

    SettingsDeps d_;
    Log *log_ = nullptr;
    QThreadPool worker_; // one thread: file work keeps its order
    QString text_;
    bool loaded_ = false;
    quint64 readGen_ = 0;
    QString prepared_;
};
