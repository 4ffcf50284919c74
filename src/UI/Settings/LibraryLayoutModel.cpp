/*
 * Shows the start page's three lists as row models and passes drags and switches on to
 * LibraryHome, which works on the settings. Neither move() nor toggle() touches the rows: the
 * settings' change signals run refresh(), which works out all three lists again and hands them to
 * LayoutRows::show(). That compares them with what it holds and signals the smallest change it can
 * find, so a view keeps its place after a drag.
 */
#include "UI/Settings/LibraryLayoutModel.h"
#include "Core/Settings.h"
#include "UI/Library/LibraryHome.h"

namespace {
using Home = LibraryHome;

// Any value other than Sections or Stations yields the browse rows, so move() checks the range
// before it asks.
QStringList namesOf(int list) {
    return list == LibraryLayoutModel::Sections   ? Home::sections()
           : list == LibraryLayoutModel::Stations ? Home::titles(Home::stationRows())
                                                  : Home::titles(Home::browseRows());
}
} // namespace

QVariant LayoutRows::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QString &name = names_[index.row()];
    if (role == NameRole)
        return name;
    if (role == ShownRole)
        return !hidden_.contains(name);
    return {};
}

// Tries a single row move first and falls back to a reset. When the names are unchanged or one
// move was enough, the switches are then compared row by row.
void LayoutRows::show(const QStringList &names, const QSet<QString> &hidden) {
    if (names != names_) {
        // One row moved: find where the two orders part and whether one move mends it.
        int first = 0;
        // Rows before `first` agree in both orders, so a single move must start or end here.
        while (first < names.size() && first < names_.size() && names[first] == names_[first])
            ++first;
        bool moved = false;
        if (names.size() == names_.size() && first < names.size()) {
            QStringList probe = names_;
            // Tries a row that went up: from A B C D to A D B C, `first` is 1, D is found at 3,
            // and moving 3 to 1 gives the new order.
            const int from = int(names_.indexOf(names[first]));
            probe.move(from, first);
            if (probe == names && beginMoveRows({}, from, from, {}, first)) {
                names_ = names;
                endMoveRows();
                moved = true;
            } else {
                // The row at `first` went further down.
                probe = names_;
                // From A B C D to A C D B, `first` is 1 and B is now at 3, so moving 1 to 3 mends
                // it.
                const int to = int(names.indexOf(names_[first]));
                probe.move(first, to);
                // beginMoveRows wants the row to insert before, counted before the move, so a row
                // going down to 3 is announced with 4.
                if (probe == names && beginMoveRows({}, first, first, {}, to + 1)) {
                    names_ = names;
                    endMoveRows();
                    moved = true;
                }
            }
        }
        // Reached when the lengths differ or more than one row moved. The reset makes views read
        // everything again, so the hidden set goes in with it and no dataChanged follows.
        if (!moved) {
            beginResetModel();
            names_ = names;
            hidden_ = hidden;
            endResetModel();
            return;
        }
    }
    // The new set must be in place before the signals, since views call data() in answer to them.
    const QSet<QString> old = std::exchange(hidden_, hidden);
    for (int r = 0; r < names_.size(); ++r)
        if (old.contains(names_[r]) != hidden_.contains(names_[r]))
            emit dataChanged(index(r), index(r), {ShownRole});
}

LibraryLayoutModel::LibraryLayoutModel(QObject *parent) : LibraryLayoutModel(SettingsDeps::fromApp(), parent) {}

LibraryLayoutModel::LibraryLayoutModel(const SettingsDeps &deps, QObject *parent)
    : QObject(parent), settings_(deps.settings) {
    if (settings_) {
        connect(settings_, &Settings::libraryOrderChanged, this, &LibraryLayoutModel::refresh);
        connect(settings_, &Settings::libraryHiddenChanged, this, &LibraryLayoutModel::refresh);
    }
    refresh();
}

void LibraryLayoutModel::refresh() {
    const QSet<QString> hidden = settings_ ? Home::hidden(*settings_) : QSet<QString>();
    // Relies on the enum running from Sections to Browse without gaps. Only sections can be
    // hidden; the other two lists get an empty set, so their rows all count as shown.
    for (int list = Sections; list <= Browse; ++list)
        rows_[list].show(settings_ ? Home::ordered(namesOf(list), *settings_) : namesOf(list),
                         list == Sections ? hidden : QSet<QString>());
}

void LibraryLayoutModel::move(int list, int source, int destination) {
    if (!settings_ || list < Sections || list > Browse)
        return;
    const int count = int(namesOf(list).size());
    // `destination` is a gap between rows, so it may equal `count` for the end. For source 2, the
    // gaps 2 and 3 both leave the row where it is, and nothing is stored.
    if (source < 0 || source >= count || destination < 0 || destination > count || destination == source ||
        destination == source + 1)
        return;
    Home::reorder(namesOf(list), {source}, destination, *settings_);
}

void LibraryLayoutModel::toggle(int row) {
    // Looks the name up in the order now shown, since `row` comes from the view and not from the
    // default order.
    if (settings_ && row >= 0 && row < rows_[Sections].names().size())
        Home::toggle(rows_[Sections].names()[row], *settings_);
}
