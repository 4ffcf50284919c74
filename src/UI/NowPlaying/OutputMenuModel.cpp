/*
 * Keeps a name-sorted copy of the audio session's outputs as rows, and the id of the one in use
 * beside it. refresh() fills both at construction and on outputsChanged, then picks the smallest
 * signal that fits: a model reset, new check marks, or nothing. choose() only passes a request to
 * the session, so the check moves when a later refresh() reads a new route.
 */
#include "UI/NowPlaying/OutputMenuModel.h"
#include "Platform/AudioSession.h"

OutputMenuModel::OutputMenuModel(QObject *parent) : OutputMenuModel(NowPlayingDeps::fromApp(), parent) {}

OutputMenuModel::OutputMenuModel(NowPlayingDeps deps, QObject *parent)
    : QAbstractListModel(parent), session_(deps.audio), builtIn_(std::move(deps.builtInOutput)) {
    // external() calls builtIn_ without a test, and an empty std::function throws when called, so
    // a check of the port type stands in.
    if (!builtIn_)
        builtIn_ = [](const AudioPort &p) {
            return p.portType == AudioPort::builtInSpeaker || p.portType == AudioPort::builtInReceiver;
        };
    if (session_)
        connect(session_, &AudioSession::outputsChanged, this, &OutputMenuModel::refresh);
    refresh();
}

int OutputMenuModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(outputs_.size()); }

QVariant OutputMenuModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AudioPort &p = outputs_.at(index.row());
    switch (role) {
    case NameRole:
        return p.portName;
    case CheckedRole:
        // With no route current_ is empty, and the first test keeps an output with an empty id
        // from being checked.
        return !current_.isEmpty() && p.id == current_;
    default:
        return {};
    }
}

QHash<int, QByteArray> OutputMenuModel::roleNames() const { return {{NameRole, "name"}, {CheckedRole, "checked"}}; }

bool OutputMenuModel::external() const {
    for (const AudioPort &p : outputs_)
        if (p.id == current_)
            return !builtIn_(p);
    // The id in use may be missing from the list, or empty; that counts as not external.
    return false;
}

bool OutputMenuModel::choose(int row) {
    if (!session_ || row < 0 || row >= outputs_.size())
        return false;
    return session_->setDefaultOutput(outputs_.at(row).id);
}

void OutputMenuModel::refresh() {
    QList<AudioPort> now = session_ ? session_->outputs() : QList<AudioPort>();
    const QList<AudioPort> route = session_ ? session_->currentRoute() : QList<AudioPort>();
    const QByteArray current = route.isEmpty() ? QByteArray() : route.first().id;
    // The server lists the default first; the menu keeps the outputs in name order so they stay put.
    std::stable_sort(now.begin(), now.end(), [](const AudioPort &a, const AudioPort &b) {
        return QString::localeAwareCompare(a.portName, b.portName) < 0;
    });
    // Compared after sorting, so a new default that only changes the server's order leaves
    // differently named rows equal and skips the reset.
    if (now != outputs_) {
        const bool sized = now.size() != outputs_.size();
        beginResetModel();
        outputs_ = std::move(now);
        current_ = current;
        endResetModel();
        if (sized)
            emit countChanged();
        // Sent even when the id stayed the same, because external() also depends on the list just
        // replaced.
        emit currentChanged();
        return;
    }
    if (current == current_)
        return;
    current_ = current;
    if (!outputs_.isEmpty())
        emit dataChanged(index(0), index(int(outputs_.size()) - 1), {CheckedRole});
    emit currentChanged();
}
