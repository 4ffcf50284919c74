#pragma once
// The backup rows of the settings root: the Export row's count, saving the document to a file, restoring
// from one, and the alert's text. The document is read and checked whole, on a worker, before any store
// changes, so a refused file changes nothing; its covers are made there too, as are the encoding and
// writing of an export. GUI thread.
#include "System/QuavoraExport.h"
#include "UI/Settings/SettingsDeps.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class PlaybackManager;
class Settings;
class StemPlaylists;

class BackupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Export row's value: the number of stem playlists and " playlists" ("1 playlists" too).
    Q_PROPERTY(QString exportValue READ exportValue NOTIFY exportValueChanged)
    // The alert's text; empty while no alert shows.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The save dialog's file name: "Quavora " and today's date in UTC.
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY messageChanged)
    // Where the save dialog opens: the listener's documents, else their home.
    Q_PROPERTY(QUrl folder READ folder CONSTANT)
    // The suggested file in that folder, with the JSON suffix.
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY messageChanged)
    // An export or import is under way; another waits for it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    struct Sources {
        StemPlaylists *lists = nullptr;
        PlaybackManager *player = nullptr;
        Settings *settings = nullptr;
        std::function<QDateTime()> now; // the clock when empty
    };

    explicit BackupController(QObject *parent = nullptr); // QML: the installed App's stores
    BackupController(Sources sources, QObject *parent = nullptr);
    // What the page takes of the settings pages' services: the stores.
    static Sources from(const SettingsDeps &deps);
    ~BackupController() override;

    // "Restored 3 playlists, 1 song mix, your presets and sound settings."
    static QString restoredText(int playlists, int mixes);
    // "Quavora 2026-12-15" for a moment of that day in UTC.
    static QString fileName(const QDateTime &when);

    QString exportValue() const;
    QString message() const { return message_; }
    QString suggestedName() const;
    bool busy() const { return busy_; }
    static QUrl folder();
    QUrl suggestedFile() const;

    // Captures the stores and encodes the document before any dialog opens: `readyToSave` when it is
    // encoded, else `message` says why and `finished(false)`. Ignored while busy.
    Q_INVOKABLE void prepareExport();
    // Both take a path or a file URL and end in `finished`; a failure sets `message`, a restore sets it
    // to what was restored. An export writes the prepared document (prepared first when there is none).
    // Ignored while busy.
    Q_INVOKABLE void exportTo(const QString &path);
    Q_INVOKABLE void importFrom(const QString &path);
    // A dialog's own failure, shown in the alert.
    Q_INVOKABLE void fail(const QString &text) { setMessage(text); }
    // The alert went.
    Q_INVOKABLE void dismiss() { setMessage({}); }

signals:
    void exportValueChanged();
    void messageChanged();
    void busyChanged();
    void finished(bool ok);
    // The document is encoded: the save dialog may open.
    void readyToSave();

private:
    void setMessage(const QString &text);
    void setBusy(bool on);
    // GUI thread, once the worker is done: `error` empty on success.
    void exported(const QString &error);
    void imported(const std::shared_ptr<const QuavoraExport> &doc,
                  const std::shared_ptr<const QuavoraExport::Ready> &ready, const QString &error);

    Sources s_;
    std::shared_ptr<const QByteArray> prepared_; // the encoded document waiting for the save dialog
    QString message_;
    bool busy_ = false;
    QThreadPool worker_; // one thread
};
