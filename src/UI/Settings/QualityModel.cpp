/*
 * Offers the four stem qualities as rows with one check mark. choose() only stores the pick; the
 * check mark moves when the settings report the change and follow() runs, so a change made
 * elsewhere shows here in the same way. shown_ remembers the marked quality, which lets follow()
 * find the row to unmark.
 */
#include "UI/Settings/QualityModel.h"
#include "Core/Settings.h"
#include "UI/Settings/SettingsRootModel.h"

namespace {
using Q = SettingEnums::StemQuality;
// A position here is the row number, and kSubtitles must keep the same order. The length, 4, is
// also written out in rowOf() and choose().
constexpr Q kOrder[] = {Q::Lossless, Q::High, Q::Standard, Q::Saver};
constexpr const char *kSubtitles[] = {"Original 24-bit FLAC, ~30 MB per stem-minute", "Opus 256 kbps per stem",
                                      "Opus 160 kbps per stem", "Opus 96 kbps per stem"};
int rowOf(Q q) {
    for (int r = 0; r < 4; ++r)
        if (kOrder[r] == q)
            return r;
    // A quality not in the list falls back to row 1, High, which is also what current() gives
    // without settings.
    return 1;
}
} // namespace

QualityModel::QualityModel(QObject *parent) : QualityModel(SettingsDeps::fromApp(), parent) {}

QualityModel::QualityModel(const SettingsDeps &deps, QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings), shown_(current()) {
    if (settings_)
        connect(settings_, &Settings::stemQualityChanged, this, &QualityModel::follow);
}

Q QualityModel::current() const { return settings_ ? settings_->stemQuality() : Q::High; }

QVariant QualityModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Q q = kOrder[index.row()];
    switch (role) {
    case TitleRole:
        return SettingsRootModel::qualityName(q);
    case SubtitleRole:
        return QString::fromUtf8(kSubtitles[index.row()]);
    case CheckedRole:
        return q == shown_;
    }
    return {};
}

QHash<int, QByteArray> QualityModel::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {CheckedRole, "checked"}};
}

void QualityModel::choose(int row) {
    if (settings_ && row >= 0 && row < 4)
        settings_->setStemQuality(kOrder[row]);
}

void QualityModel::follow() {
    const Q now = current();
    if (now == shown_)
        return;
    // The old row must be found before shown_ is overwritten. Going from High to Saver signals
    // rows 1 and 3, and by then data() already compares with the new value.
    const int old = rowOf(shown_);
    shown_ = now;
    emit dataChanged(index(old), index(old), {CheckedRole});
    emit dataChanged(index(rowOf(now)), index(rowOf(now)), {CheckedRole});
}
