/*
 * Flattens the download records into rows grouped by section and keeps them current along two
 * paths. Record changes start a single-shot timer whose timeout runs rebuild(), which resets the
 * model; progress changes go straight to onProgress(), which patches the in-progress rows it finds
 * through rowOf_. Both take a row's text and bar from status(). rowOf_ holds row numbers, so it
 * fits just the rows_ it was filled with, and the two are rebuilt together.
 */
#include "UI/SearchRadioDownloads/DownloadQueueModel.h"
#include "UI/Components/services/DownloadsPort.h"

#include <algorithm>
#include <cmath>

// The order of the tests decides: done wins over an error, and an error over progress. A progress
// of -1 means the row has no bar.
DownloadQueueModel::Status DownloadQueueModel::status(const DownloadRecord &record, std::optional<float> progress) {
    if (record.done)
        return {record.stems ? QStringLiteral("Done \u00B7 stems") : QStringLiteral("Done"), -1};
    if (record.error)
        return {*record.error, -1};
    // No fraction and a fraction of 0 both read "Waiting"; any positive one counts as downloading,
    // so 0.004 shows 0% with a bar.
    const double p = progress ? std::clamp(double(*progress), 0.0, 1.0) : 0.0;
    // Truncated, past the float's own error: 0.42f is 0.41999..., and reads 42%.
    if (p > 0)
        return {QStringLiteral("Downloading ") + QString::number(int(std::floor(p * 100 + 1e-4))) + QLatin1Char('%'),
                p};
    return {QStringLiteral("Waiting"), -1};
}

DownloadQueueModel::DownloadQueueModel(QObject *parent)
    : DownloadQueueModel(SearchRadioDownloadsDeps::fromApp(), parent) {}

DownloadQueueModel::DownloadQueueModel(SearchRadioDownloadsDeps deps, QObject *parent)
    : QAbstractListModel(parent), port_(deps.downloads) {
    DownloadsPort *port = deps.downloads;
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(rebuildEveryMs);
    connect(&coalesce_, &QTimer::timeout, this, &DownloadQueueModel::rebuild);
    if (port) {
        connect(port, &DownloadsPort::recordsChanged, this, &DownloadQueueModel::schedule);
        connect(port, &DownloadsPort::progressChanged, this, &DownloadQueueModel::onProgress);
    }
    // The first fill runs at once, so the model has its rows before anything changes.
    rebuild();
}

int DownloadQueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> DownloadQueueModel::roleNames() const {
    return {{TitleRole, "title"},
            {LineRole, "line"},
            {ProgressRole, "progress"},
            {SectionRole, "section"},
            {KeyRole, "ratingKey"}};
}

QVariant DownloadQueueModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = rows_.at(index.row());
    switch (role) {
    case TitleRole:
        return r.title;
    case LineRole:
        return QString(r.artist + QStringLiteral(" \u00B7 ") + r.status.text);
    case ProgressRole:
        return r.status.progress;
    case SectionRole:
        return r.section;
    case KeyRole:
        return r.key;
    default:
        return {};
    }
}

// A running timer is left alone, not restarted, so steady changes cannot put the rebuild off:
// changes at 0, 40 and 90 ms share the one due at about 100 ms.
void DownloadQueueModel::schedule() {
    if (!coalesce_.isActive())
        coalesce_.start();
}

void DownloadQueueModel::flush() {
    if (coalesce_.isActive()) {
        coalesce_.stop();
        rebuild();
    }
}

void DownloadQueueModel::rebuild() {
    ++rebuilds_;
    // Taken before the rows change and compared at the end, so shapeChanged goes out only when one
    // of the two answers flips.
    const bool wasEmpty = empty(), hadFailed = hasFailed();
    // Indexed like Row::part, with done tested before error as in status(). The pointers refer to
    // the port's own records and hold only while those stay unchanged, so they must not outlive
    // this call.
    QList<const DownloadRecord *> parts[3];
    if (port_)
        for (const DownloadRecord &r : port_->records())
            parts[r.done ? 2 : r.error ? 1 : 0] << &r;
    const auto older = [](const DownloadRecord *a, const DownloadRecord *b) { return a->added < b->added; };
    std::stable_sort(parts[0].begin(), parts[0].end(), older);
    std::stable_sort(parts[1].begin(), parts[1].end(), older);
    std::stable_sort(parts[2].begin(), parts[2].end(),
                     [](const DownloadRecord *a, const DownloadRecord *b) { return a->added > b->added; });
    static const char *const heads[] = {"In Progress", "Failed", "Completed"};
    beginResetModel();
    rows_.clear();
    rowOf_.clear();
    for (int p = 0; p < 3; ++p) {
        // The heading carries its count, as in "Failed · 2", and is repeated on each row of the
        // part; a part without records gives no row and so no heading.
        const QString section =
            QString::fromLatin1(heads[p]) + QStringLiteral(" \u00B7 ") + QString::number(parts[p].size());
        for (const DownloadRecord *r : std::as_const(parts[p])) {
            // parts has entries only if port_ was set above, so port_ needs no second check here.
            const auto prog = port_->progress().constFind(r->track.ratingKey);
            const std::optional<float> fraction =
                prog == port_->progress().cend() ? std::nullopt : std::optional<float>(*prog);
            if (p == 0)
                rowOf_.insert(r->track.ratingKey, int(rows_.size()));
            rows_.append({r->track.ratingKey, r->track.title, r->track.artist, section, p, status(*r, fraction)});
        }
    }
    failed_ = int(parts[1].size());
    endResetModel();
    if (wasEmpty != empty() || hadFailed != hasFailed())
        emit shapeChanged();
}

void DownloadQueueModel::onProgress() {
    if (!port_)
        return;
    const DownloadsPort::Records &records = port_->records();
    const DownloadsPort::Progress &progress = port_->progress();
    for (auto it = rowOf_.cbegin(); it != rowOf_.cend(); ++it) {
        const auto rec = records.constFind(it.key());
        if (rec == records.cend())
            continue; // gone: the rebuild due removes the row
        const auto prog = progress.constFind(it.key());
        // Judged by the record as it is now: a song that finished since the last rebuild reads
        // "Done" here while its row stays under "In Progress" until the next one.
        const Status s = status(*rec, prog == progress.cend() ? std::nullopt : std::optional<float>(*prog));
        Row &row = rows_[it.value()];
        if (s == row.status)
            continue;
        row.status = s;
        emit dataChanged(index(it.value()), index(it.value()), {LineRole, ProgressRole});
    }
}

void DownloadQueueModel::start() {
    if (!port_ || refreshing_)
        return;
    // Set before the call, so a callback that runs at once still clears it last. The callback
    // holds a QPointer because the model may be gone when the refresh ends.
    refreshing_ = true;
    QPointer<DownloadQueueModel> self(this);
    port_->refreshQuietly([self] {
        if (self)
            self->refreshing_ = false;
    });
}

void DownloadQueueModel::retryFailed() {
    if (port_)
        port_->retryFailed();
}
