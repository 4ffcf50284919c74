/*
 * Lists the optional now-playing buttons with a switch each, backed by one settings string that
 * names the hidden ones. hidden_ is the parsed copy that data() and shows() answer from. setOn()
 * writes only to the settings; the change signal then runs refresh(), which updates the copy and
 * tells views which rows differ. Row numbers are positions in NowPlayingButton::all() throughout.
 */
#include "UI/Settings/NowPlayingOptionsModel.h"
#include "Core/Settings.h"

NowPlayingOptionsModel::NowPlayingOptionsModel(QObject *parent)
    : NowPlayingOptionsModel(SettingsDeps::fromApp(), parent) {}

NowPlayingOptionsModel::NowPlayingOptionsModel(const SettingsDeps &deps, QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings) {
    watch();
}

void NowPlayingOptionsModel::watch() {
    if (settings_)
        connect(settings_, &Settings::hiddenNowPlayingChanged, this, &NowPlayingOptionsModel::refresh);
    // Without settings an empty string is parsed in place of the stored one, so the rows still
    // exist.
    hidden_ = NowPlayingButton::hidden(settings_ ? settings_->hiddenNowPlaying() : QString());
}

// Only the rows whose switch changed.
void NowPlayingOptionsModel::refresh() {
    const QSet<NowPlayingButton::Value> now =
        NowPlayingButton::hidden(settings_ ? settings_->hiddenNowPlaying() : QString());
    // hidden_ is replaced before any signal goes out, because views read the new state back
    // through data().
    const QSet<NowPlayingButton::Value> old = std::exchange(hidden_, now);
    const QList<NowPlayingButton::Value> all = NowPlayingButton::all();
    for (int row = 0; row < all.size(); ++row)
        if (old.contains(all[row]) != now.contains(all[row]))
            emit dataChanged(index(row), index(row), {OnRole});
}

int NowPlayingOptionsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(NowPlayingButton::all().size());
}

QVariant NowPlayingOptionsModel::data(const QModelIndex &index, int role) const {
    // The list is flat, so an index with a parent is refused as well as one out of range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NowPlayingButton::Value b = NowPlayingButton::all()[index.row()];
    switch (role) {
    case NameRole:
        return NowPlayingButton::rawValue(b);
    case TitleRole:
        return NowPlayingButton::title(b);
    case SymbolRole:
        return NowPlayingButton::symbol(b);
    case OnRole:
        // The set holds what is hidden, so the switch is its opposite.
        return !hidden_.contains(b);
    }
    return {};
}

QHash<int, QByteArray> NowPlayingOptionsModel::roleNames() const {
    return {{NameRole, "name"}, {TitleRole, "title"}, {SymbolRole, "symbol"}, {OnRole, "shown"}};
}

void NowPlayingOptionsModel::setOn(int row, bool on) {
    if (!settings_ || row < 0 || row >= rowCount())
        return;
    // Starts from the stored string rather than hidden_, so the flip is applied to what the
    // settings hold now.
    QSet<NowPlayingButton::Value> set = NowPlayingButton::hidden(settings_->hiddenNowPlaying());
    const NowPlayingButton::Value b = NowPlayingButton::all()[row];
    if (on)
        set.remove(b);
    else
        set.insert(b);
    // hidden_ is left alone here; it follows through hiddenNowPlayingChanged.
    settings_->setHiddenNowPlaying(NowPlayingButton::stored(set));
}

bool NowPlayingOptionsModel::shows(const QString &name) const {
    const auto b = NowPlayingButton::fromRawValue(name);
    // A name that matches no button counts as shown, since only a known button can be hidden.
    return !b || !hidden_.contains(*b);
}
