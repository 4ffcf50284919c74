/*
 * Feeds the troubleshooting page: verbosity and output health are read live through the getters,
 * while reading, exporting, clearing and copying the log go through run() to a pool with one
 * thread. Each result returns as a queued call on the application's thread, and only there do
 * text_, loaded_, prepared_ and readGen_ change. Jobs run in the order they were queued, which the
 * methods rely on. Without a log, refresh(), prepare() and clear() queue no job.
 */
#include "UI/Settings/DiagnosticsModel.h"
#include "Core/AtomicFile.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "UI/Components/services/PlayerPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

DiagnosticsModel::DiagnosticsModel(QObject *parent)
    : DiagnosticsModel(SettingsDeps::fromApp(), &Log::shared(), parent) {}

DiagnosticsModel::DiagnosticsModel(SettingsDeps deps, Log *log, QObject *parent)
    : QObject(parent), d_(std::move(deps)), log_(log) {
    // One thread turns the pool into a queue; with more, a read could overtake an export or clear
    // queued before it.
    worker_.setMaxThreadCount(1);
    if (d_.settings)
        connect(d_.settings, &Settings::verboseLoggingChanged, this, &DiagnosticsModel::verboseChanged);
    if (d_.player)
        connect(d_.player, &PlayerPort::outputHealthChanged, this, &DiagnosticsModel::outputChanged);
    // Queues the first read; until it lands, loaded() is false and text() gives its placeholder.
    refresh();
}

// Blocks until the queued jobs have run. Results still waiting in qApp's event queue find the
// QPointer null afterwards and are dropped.
DiagnosticsModel::~DiagnosticsModel() { worker_.waitForDone(); }

template <typename T>
void DiagnosticsModel::run(std::function<T()> work, std::function<void(DiagnosticsModel &, T)> done) {
    // The worker only carries this pointer along. It is tested on the GUI thread, where the model
    // is destroyed, so the model can't go between the test and the call of `done`.
    QPointer<DiagnosticsModel> self(this);
    worker_.start([self, work = std::move(work), done = std::move(done)] {
        T result = work();
        // Worker -> GUI thread: the result is applied where the properties live.
        QMetaObject::invokeMethod(
            qApp,
            [self, done, result = std::move(result)] {
                if (self)
                    done(*self, result);
            },
            Qt::QueuedConnection);
    });
}

bool DiagnosticsModel::verbose() const { return d_.settings && d_.settings->verboseLogging(); }

void DiagnosticsModel::setVerbose(bool on) {
    if (d_.settings)
        d_.settings->setVerboseLogging(on);
    if (log_)
        log_->setVerbose(on); // the store sets only the shared log
}

// The placeholder is never stored in text_, so empty() stays true while it shows.
QString DiagnosticsModel::text() const { return text_.isEmpty() ? QStringLiteral("Nothing logged yet.") : text_; }

QString DiagnosticsModel::dropouts() const {
    const OutputHealth h = d_.player ? d_.player->outputHealth() : OutputHealth{};
    if (h.dropouts < 1)
        return QStringLiteral("None");
    return QString::number(h.dropouts) + QStringLiteral(", longest ") + QString::number(h.longestGapMs) +
           QStringLiteral(" ms");
}

QString DiagnosticsModel::realtime() const {
    return d_.player && d_.player->outputHealth().realtime ? QStringLiteral("Granted") : QStringLiteral("Not granted");
}

QString DiagnosticsModel::buffer() const {
    // Zero, which also stands for no player, reads as "None" rather than "0 ms".
    const int ms = d_.player ? d_.player->outputHealth().bufferMs : 0;
    return ms > 0 ? QString::number(ms) + QStringLiteral(" ms") : QStringLiteral("None");
}

QString DiagnosticsModel::exportTitle() const {
    return prepared() ? QStringLiteral("Export Log") : QStringLiteral("Prepare Log for Export");
}

void DiagnosticsModel::refresh() {
    if (!log_)
        return;
    Log *log = log_;
    // Numbers this read so that only the newest one counts: after two quick calls the first result
    // carries 1 while readGen_ is 2, so it is dropped and textChanged comes once, from the second.
    const quint64 gen = ++readGen_;
    run<QString>([log] { return log->read(); },
                 [gen](DiagnosticsModel &m, QString text) {
                     if (gen != m.readGen_)
                         return; // a later refresh is on its way
                     m.text_ = std::move(text);
                     m.loaded_ = true;
                     emit m.textChanged();
                 });
}

void DiagnosticsModel::prepare() {
    if (!log_)
        return;
    Log *log = log_;
    run<QString>([log] { return log->exportLog(); },
                 [](DiagnosticsModel &m, QString path) {
                     // An empty path would leave prepared() false, and the row would go on
                     // offering to prepare.
                     m.prepared_ = std::move(path);
                     emit m.preparedChanged();
                 });
}

void DiagnosticsModel::clear() {
    // The path is forgotten at once, ahead of the worker, so the row stops offering the export
    // without waiting for the log to be cleared.
    if (prepared()) {
        prepared_.clear();
        emit preparedChanged();
    }
    if (!log_)
        return;
    Log *log = log_;
    // run() stores what the work returns, so it can't take a void job; the bool is only a filler.
    // The new read is queued once the clear has landed, so it sees the cleared log.
    run<bool>(
        [log] {
            log->clear();
            return true;
        },
        [](DiagnosticsModel &m, bool) { m.refresh(); });
}

void DiagnosticsModel::saveAs(const QUrl &target) {
    // Copied here because clear() or prepare() may change prepared_ while the worker is still
    // busy.
    const QString from = prepared_;
    const QString to = target.isLocalFile() ? target.toLocalFile() : target.toString();
    if (from.isEmpty() || to.isEmpty()) {
        emit saved(false, QStringLiteral("Prepare the log first."));
        return;
    }
    // The job's result is the error text, and an empty one means the copy was written.
    run<QString>(
        [from, to]() -> QString {
            QFile f(from);
            if (!f.open(QIODevice::ReadOnly))
                return QStringLiteral("Couldn't read ") + QFileInfo(from).fileName() + u'.';
            QString error;
            if (!AtomicFile::write(to, f.readAll(), &error))
                return QStringLiteral("Couldn't save ") + QFileInfo(to).fileName() + QStringLiteral(": ") + error;
            return QString();
        },
        [](DiagnosticsModel &m, QString error) { emit m.saved(error.isEmpty(), error); });
}

void DiagnosticsModel::showInFolder() {
    if (prepared_.isEmpty())
        return;
    const QUrl dir = QUrl::fromLocalFile(QFileInfo(prepared_).absolutePath());
    d_.openUrl(dir);
}

void DiagnosticsModel::waitIdle() { worker_.waitForDone(); }
