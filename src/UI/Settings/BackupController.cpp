#include "UI/Settings/BackupController.h"
#include "Core/AppError.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "System/ExportDocument.h"
#include "System/QuavoraExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <exception>

namespace {
QString localPath(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

const QString notReady = QStringLiteral("Backups aren't available right now.");
} // namespace

BackupController::Sources BackupController::from(const SettingsDeps &deps) {
    Sources s;
    s.lists = deps.stemPlaylists;
    s.player = deps.playback;
    s.settings = deps.settings;
    return s;
}

BackupController::BackupController(QObject *parent) : BackupController(from(SettingsDeps::fromApp()), parent) {}

BackupController::BackupController(Sources sources, QObject *parent) : QObject(parent), s_(std::move(sources)) {
    worker_.setMaxThreadCount(1);
    if (s_.lists)
        connect(s_.lists, &StemPlaylists::listsChanged, this, &BackupController::exportValueChanged);
}

QString BackupController::restoredText(int playlists, int mixes) {
    return QStringLiteral("Restored ") + QString::number(playlists) + QStringLiteral(" playlist") +
           (playlists == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(", ") + QString::number(mixes) +
           QStringLiteral(" song mix") + (mixes == 1 ? QString() : QStringLiteral("es")) +
           QStringLiteral(", your presets and sound settings.");
}

QString BackupController::fileName(const QDateTime &when) {
    return QStringLiteral("Quavora ") + when.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString BackupController::exportValue() const {
    return QString::number(s_.lists ? s_.lists->lists().size() : 0) + QStringLiteral(" playlists");
}

QString BackupController::suggestedName() const {
    return fileName(s_.now ? s_.now() : QDateTime::currentDateTimeUtc());
}

QUrl BackupController::folder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(docs.isEmpty() || !QDir(docs).exists() ? QDir::homePath() : docs);
}

QUrl BackupController::suggestedFile() const {
    return QUrl::fromLocalFile(QDir(folder().toLocalFile()).filePath(suggestedName() + QStringLiteral(".json")));
}

void BackupController::setMessage(const QString &text) {
    assign(this, message_, text, &BackupController::messageChanged);
}

namespace {
// The listener-facing text of whatever the document work threw.
template <typename F>
QString attempt(F &&work) {
    try {
        work();
        return {};
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}
} // namespace

BackupController::~BackupController() { worker_.waitForDone(); }

void BackupController::setBusy(bool on) { assign(this, busy_, on, &BackupController::busyChanged); }

void BackupController::prepareExport() {
    if (busy_)
        return;
    if (!s_.lists || !s_.player || !s_.settings) {
        setMessage(notReady);
        emit finished(false);
        return;
    }
    // The stores are read here, on their thread; the covers and the encoding go to the worker.
    const QDateTime now = s_.now ? s_.now() : QDateTime::currentDateTimeUtc();
    auto doc = std::make_shared<QuavoraExport>(QuavoraExport::captureState(*s_.lists, *s_.player, *s_.settings, now));
    prepared_.reset();
    setBusy(true);
    QPointer<BackupController> self(this);
    worker_.start([self, doc, artDir = s_.lists->artDirectory()] {
        doc->readCovers(artDir);
        auto bytes = std::make_shared<QByteArray>();
        const QString error = attempt([&] { *bytes = doc->encoded(); });
        // Worker -> GUI thread: the save dialog opens from there, or the alert says why it does not.
        QMetaObject::invokeMethod(
            qApp,
            [self, bytes, error] {
                if (!self)
                    return;
                self->setBusy(false);
                if (!error.isEmpty()) {
                    self->setMessage(error);
                    emit self->finished(false);
                    return;
                }
                self->prepared_ = bytes;
                emit self->readyToSave();
            },
            Qt::QueuedConnection);
    });
}

void BackupController::exportTo(const QString &path) {
    if (busy_)
        return;
    if (!prepared_) { // saved without a prepared document: prepared now, then saved
        if (!s_.lists || !s_.player || !s_.settings) {
            setMessage(notReady);
            emit finished(false);
            return;
        }
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(this, &BackupController::readyToSave, this, [this, once, path] {
            disconnect(*once);
            exportTo(path);
        });
        connect(
            this, &BackupController::finished, this, [this, once] { disconnect(*once); }, Qt::SingleShotConnection);
        prepareExport();
        return;
    }
    setBusy(true);
    QPointer<BackupController> self(this);
    worker_.start([self, bytes = prepared_, file = localPath(path)] {
        const QString error = attempt([&] { ExportDocument{*bytes}.write(file); });
        // Worker -> GUI thread: the outcome lands where the alert lives.
        QMetaObject::invokeMethod(
            qApp,
            [self, error] {
                if (self)
                    self->exported(error);
            },
            Qt::QueuedConnection);
    });
}

void BackupController::exported(const QString &error) {
    setBusy(false);
    prepared_.reset(); // the next export captures the stores as they are then
    if (!error.isEmpty())
        setMessage(error); // a saved file shows no alert
    emit finished(error.isEmpty());
}

void BackupController::importFrom(const QString &path) {
    if (busy_)
        return;
    setBusy(true);
    QPointer<BackupController> self(this);
    // The store as it is now tells the worker which cover names are the listener's.
    const QList<StemPlaylist> stored = s_.lists ? s_.lists->lists() : QList<StemPlaylist>();
    const QString artDir = s_.lists ? s_.lists->artDirectory() : QString();
    worker_.start([self, file = localPath(path), stored, artDir] {
        // Read and checked whole (kind, size, JSON, format, version) before anything is written.
        std::shared_ptr<const QuavoraExport> doc;
        const QString error = attempt([&] {
            doc = std::make_shared<const QuavoraExport>(QuavoraExport::decode(ExportDocument::read(file).data));
        });
        // Pictures are decoded, scaled and written here: the GUI thread only puts the result in.
        auto ready = std::make_shared<QuavoraExport::Ready>();
        if (doc && error.isEmpty() && !artDir.isEmpty())
            *ready = doc->withCovers(artDir, stored);
        // Worker -> GUI thread: the stores change only there.
        QMetaObject::invokeMethod(
            qApp,
            [self, doc, ready, error]() mutable {
                if (!self)
                    return;
                self->imported(doc, ready, error);
                // A document of thousands of playlists is let go on the worker: freeing it is no work for the window.
                self->worker_.start([doc = std::move(doc), ready = std::move(ready)] {});
            },
            Qt::QueuedConnection);
    });
}

void BackupController::imported(const std::shared_ptr<const QuavoraExport> &doc,
                                const std::shared_ptr<const QuavoraExport::Ready> &ready, const QString &error) {
    setBusy(false);
    if (!doc || !error.isEmpty()) {
        setMessage(error);
        emit finished(false);
        return;
    }
    if (!s_.lists || !s_.player || !s_.settings) {
        setMessage(notReady);
        emit finished(false);
        return;
    }
    const QuavoraExport::Restored counts = doc->putInto(*ready, *s_.lists, *s_.player, *s_.settings);
    setMessage(restoredText(counts.playlists, counts.mixes));
    emit finished(true);
}
