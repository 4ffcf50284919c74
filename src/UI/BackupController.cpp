/*
 * Runs backup export and import for the UI and words the outcome. An export captures the stores,
 * encodes the document and writes it; an import reads and decodes a file, then restores it into
 * the same stores. Both return whether they succeeded and turn exceptions into the message, so
 * none of the standard kind reaches the caller. The stores may be null, in which case neither does
 * any work on them.
 */
#include "UI/BackupController.h"
#include "Core/AppError.h"
#include "Core/Settings.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "System/ExportDocument.h"
#include "System/QuavoraExport.h"
#include "UI/App.h"

#include <QDir>
#include <QStandardPaths>

#include <exception>

namespace {
// Without an App the pointers stay unset, and exports and imports then answer with the notReady
// text.
BackupController::Sources fromApp() {
    BackupController::Sources s;
    if (const App *app = App::instance()) {
        s.lists = app->stemPlaylists();
        s.player = app->playback();
        s.settings = app->settings();
    }
    return s;
}

QString localPath(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

const QString notReady = QStringLiteral("Backups aren't available right now.");
} // namespace

BackupController::BackupController(QObject *parent) : BackupController(fromApp(), parent) {}

BackupController::BackupController(Sources sources, QObject *parent) : QObject(parent), s_(std::move(sources)) {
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
    // The day is taken in UTC, like the time inside the document, so late in the evening west of
    // Greenwich the name can already carry tomorrow's date.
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
    // Falls back to the home directory when the platform names no documents folder or the named
    // one does not exist.
    return QUrl::fromLocalFile(docs.isEmpty() || !QDir(docs).exists() ? QDir::homePath() : docs);
}

QUrl BackupController::suggestedFile() const {
    return QUrl::fromLocalFile(QDir(folder().toLocalFile()).filePath(suggestedName() + QStringLiteral(".json")));
}

void BackupController::setMessage(const QString &text) {
    if (message_ == text)
        return;
    message_ = text;
    emit messageChanged();
}

bool BackupController::exportTo(const QString &path) {
    if (!s_.lists || !s_.player || !s_.settings) {
        setMessage(notReady);
        return false;
    }
    try {
        const QDateTime now = s_.now ? s_.now() : QDateTime::currentDateTimeUtc();
        // The document is encoded in full before write() is called, so a number that cannot be
        // encoded stops the export before the target file is touched.
        ExportDocument{QuavoraExport::capture(*s_.lists, *s_.player, *s_.settings, now).encoded()}.write(
            localPath(path));
        return true; // a saved file shows no alert
    } catch (const AppError &e) {
        setMessage(e.message());
    } catch (const std::exception &e) {
        setMessage(QString::fromUtf8(e.what()));
    }
    return false;
}

bool BackupController::importFrom(const QString &path) {
    try {
        // Read and checked whole (kind, size, JSON, format, version) before anything is written.
        const QuavoraExport doc = QuavoraExport::decode(ExportDocument::read(localPath(path)).data);
        // Tested after decoding, so a bad file is reported as such even when the stores are
        // absent.
        if (!s_.lists || !s_.player || !s_.settings) {
            setMessage(notReady);
            return false;
        }
        // Runs on the calling thread and returns once the covers are written and the stores
        // updated.
        const QuavoraExport::Restored counts = doc.restore(*s_.lists, *s_.player, *s_.settings);
        setMessage(restoredText(counts.playlists, counts.mixes));
        return true;
    } catch (const AppError &e) {
        setMessage(e.message());
    } catch (const std::exception &e) {
        setMessage(QString::fromUtf8(e.what()));
    }
    return false;
}
