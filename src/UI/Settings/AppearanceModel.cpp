/*
 * Turns the stored theme and accent into two lists of choices and writes the listener's pick back.
 * A pick goes only to the store; its change signal runs refresh(), which hands the current values
 * to both lists through show(), and the selection moves then. Row numbers double as enum values,
 * so the rows must keep the enums' order.
 */
#include "UI/Settings/AppearanceModel.h"
#include "Core/Settings.h"
#include "UI/Components/theme/Palette.h"

namespace {
using SettingEnums::Accent;
using SettingEnums::ThemeMode;
// These bound both the row counts and the casts from row to enum, so they must match the enums
// when a value is added.
constexpr int themeCount = 3, accentCount = 9;
} // namespace

int AppearanceRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kind_ == Themes ? themeCount : accentCount;
}

QVariant AppearanceRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (kind_ == Themes) {
        const auto theme = ThemeMode(index.row());
        // Each card is drawn in its own row's theme but with the chosen accent, which is why
        // show() repaints every card when the accent changes.
        const Palette preview = Palette::of(theme, accent_);
        switch (role) {
        case NameRole:
            return SettingEnums::rawValue(theme);
        case SelectedRole:
            return theme == theme_;
        case BgRole:
            return preview.groupedBg;
        case CellRole:
            return preview.cell;
        case LabelRole:
            return preview.label;
        case AccentRole:
        case ColorRole:
            return preview.accent;
        }
        return {};
    }
    const auto accent = Accent(index.row());
    switch (role) {
    case NameRole:
        return SettingEnums::rawValue(accent);
    case SelectedRole:
        return accent == accent_;
    case ColorRole:
    case AccentRole:
        // The dark column on a dark page, else the light one.
        return Palette::accentOf(dark_ ? ThemeMode::Black : ThemeMode::White, accent);
    }
    return {};
}

QHash<int, QByteArray> AppearanceRows::roleNames() const {
    return {{NameRole, "name"},        {SelectedRole, "selected"},  {ColorRole, "swatch"},        {BgRole, "previewBg"},
            {CellRole, "previewCell"}, {LabelRole, "previewLabel"}, {AccentRole, "previewAccent"}};
}

// New values are stored before any signal, because views call data() while handling it. Moving the
// theme from row 0 to row 2 announces SelectedRole for those two rows only.
void AppearanceRows::show(ThemeMode theme, Accent accent, bool dark) {
    const int last = rowCount() - 1;
    // The cards take no notice of dark, as each preview follows its own theme.
    if (kind_ == Themes) {
        const ThemeMode oldTheme = std::exchange(theme_, theme);
        const Accent oldAccent = std::exchange(accent_, accent);
        if (oldAccent != accent)
            emit dataChanged(index(0), index(last), {ColorRole, AccentRole});
        if (oldTheme != theme) {
            emit dataChanged(index(int(oldTheme)), index(int(oldTheme)), {SelectedRole});
            emit dataChanged(index(int(theme)), index(int(theme)), {SelectedRole});
        }
        return;
    }
    const Accent old = std::exchange(accent_, accent);
    theme_ = theme;
    if (old != accent) {
        emit dataChanged(index(int(old)), index(int(old)), {SelectedRole});
        emit dataChanged(index(int(accent)), index(int(accent)), {SelectedRole});
    }
    // Stores the new value and compares the old one in a single step. All circles are announced,
    // since the light and dark columns can differ for each accent.
    if (std::exchange(dark_, dark) != dark)
        emit dataChanged(index(0), index(last), {ColorRole, AccentRole});
}

AppearanceModel::AppearanceModel(QObject *parent) : AppearanceModel(SettingsDeps::fromApp(), parent) {}

AppearanceModel::AppearanceModel(const SettingsDeps &deps, QObject *parent)
    : QObject(parent), settings_(deps.settings) {
    if (settings_) {
        connect(settings_, &Settings::themeChanged, this, &AppearanceModel::refresh);
        connect(settings_, &Settings::accentChanged, this, &AppearanceModel::refresh);
        // A first value until the page reports its palette: every theme but White counts as dark.
        // Later theme changes don't touch dark_, which then moves only through setDark().
        dark_ = settings_->theme() != ThemeMode::White;
    }
    refresh();
}

void AppearanceModel::setDark(bool on) {
    if (dark_ == on)
        return;
    dark_ = on;
    // The circles are updated before darkChanged goes out, so its handlers already find the new
    // colours in the rows.
    refresh();
    emit darkChanged();
}

void AppearanceModel::refresh() {
    // Without a store the lists show Black and Music, the same values the rows start with.
    const ThemeMode theme = settings_ ? settings_->theme() : ThemeMode::Black;
    const Accent accent = settings_ ? settings_->accent() : Accent::Music;
    themes_.show(theme, accent, dark_);
    accents_.show(theme, accent, dark_);
}

void AppearanceModel::chooseTheme(int row) {
    // The range check comes before the cast, so a row of -1 or 3 never reaches the store as a
    // theme.
    if (settings_ && row >= 0 && row < themeCount)
        settings_->setTheme(ThemeMode(row)); // the chosen theme again is an equal write: nothing stored
}

void AppearanceModel::chooseAccent(int row) {
    // Nothing is marked here; the ring moves when the store reports the new accent.
    if (settings_ && row >= 0 && row < accentCount)
        settings_->setAccent(Accent(row));
}
