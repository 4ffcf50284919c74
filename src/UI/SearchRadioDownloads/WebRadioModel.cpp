/*
 * Mirrors the stored station list in rows_ and shows beside it the station on the radio and the
 * one entry being edited. A change of the list is written to the store first, and reload() then
 * brings rows_ in line, called directly or through the store's change signal. currentId_ remembers
 * the id last reported by the radio, so that a station change announces only the rows whose mark
 * moves. add() or edit() opens an entry, and save() or cancel() ends it.
 */
#include "UI/SearchRadioDownloads/WebRadioModel.h"
#include "Core/Settings.h"
#include "Plex/StationList.h"
#include "UI/Components/overlays/SheetActionModel.h"
#include "UI/Components/services/RadioPort.h"
#include "UI/SearchRadioDownloads/FieldText.h"

#include <QUrl>
#include <QUuid>

bool WebRadioModel::valid(const QString &name, const QString &url) {
    if (FieldText::trimmed(name).isEmpty())
        return false;
    // Strict parsing refuses a malformed address that the tolerant mode would quietly repair, such
    // as one with a space inside.
    const QUrl u(FieldText::trimmed(url), QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

WebRadioModel::WebRadioModel(QObject *parent) : WebRadioModel(SearchRadioDownloadsDeps::fromApp(), parent) {}

WebRadioModel::WebRadioModel(SearchRadioDownloadsDeps deps, QObject *parent)
    : QAbstractListModel(parent), settings_(deps.settings), radio_(deps.radio) {
    Settings *settings = deps.settings;
    RadioPort *radio = deps.radio;
    if (settings)
        connect(settings, &Settings::changed, this, [this](const QString &key) {
            if (key == QLatin1String("webStations"))
                reload();
        });
    if (radio) {
        // A station change goes through onRadio() because the row marks move; pausing or resuming
        // touches no row, so that signal is only forwarded.
        connect(radio, &RadioPort::stationChanged, this, &WebRadioModel::onRadio);
        connect(radio, &RadioPort::playingChanged, this, &WebRadioModel::radioChanged);
    }
    reload();
    const std::optional<WebStation> on = radio ? radio->station() : std::nullopt;
    // Set directly rather than through onRadio(), since no view can be attached during
    // construction and there is nobody to tell.
    currentId_ = on ? on->id : QString();
}

int WebRadioModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant WebRadioModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WebStation &s = rows_.at(index.row());
    switch (role) {
    case IdRole:
        return s.id;
    case NameRole:
        return s.name;
    case UrlRole:
        return s.url;
    case CurrentRole:
        // An empty currentId_ means nothing is on air, so it must not match a station whose own id
        // is empty.
        return !currentId_.isEmpty() && s.id == currentId_;
    default:
        return {};
    }
}

QHash<int, QByteArray> WebRadioModel::roleNames() const {
    return {{IdRole, "stationId"}, {NameRole, "name"}, {UrlRole, "url"}, {CurrentRole, "current"}};
}

bool WebRadioModel::onAir() const { return radio_ && radio_->station().has_value(); }

QString WebRadioModel::onAirName() const {
    const std::optional<WebStation> s = radio_ ? radio_->station() : std::nullopt;
    return s ? s->name : QString();
}

bool WebRadioModel::playing() const { return radio_ && radio_->playing(); }

QString WebRadioModel::sheetTitle() const {
    // The name given to the sheet, not the field: clearing the field keeps "Edit Station".
    return editing_ && !editing_->name.isEmpty() ? QStringLiteral("Edit Station") : QStringLiteral("New Station");
}

// Does nothing when the stored list equals rows_, so a second call after the same write causes no
// further reset, and views keep their scroll position and selection.
void WebRadioModel::reload() {
    QList<WebStation> list = settings_ ? StationList::stations(*settings_) : QList<WebStation>();
    if (list == rows_)
        return;
    // Compared before rows_ is replaced. Renaming a station resets the rows but leaves the count,
    // and then countChanged stays silent.
    const bool counted = list.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(list);
    endResetModel();
    if (counted)
        emit countChanged();
}

void WebRadioModel::onRadio() {
    const std::optional<WebStation> on = radio_ ? radio_->station() : std::nullopt;
    const QString id = on ? on->id : QString();
    if (id != currentId_) {
        // The new id is in place before any dataChanged goes out, because views answer that signal
        // by calling data(), which reads currentId_. Going from station a to station b announces
        // both rows, one losing the mark and one gaining it.
        const QString old = std::exchange(currentId_, id);
        for (int r = 0; r < rows_.size(); ++r)
            if (rows_[r].id == old || rows_[r].id == id)
                emit dataChanged(index(r), index(r), {CurrentRole});
    }
    // Sent even when the id is unchanged, as onAirName() reads the radio directly and the name may
    // differ under the same id.
    emit radioChanged();
}

void WebRadioModel::play(int row) {
    if (row < 0 || row >= rows_.size() || !radio_)
        return;
    radio_->play(rows_.at(row));
}

void WebRadioModel::toggle() {
    if (radio_)
        radio_->toggle();
}

void WebRadioModel::stop() {
    if (radio_)
        radio_->stop();
}

void WebRadioModel::add() {
    // The fresh id matches no stored station, which is what makes save() append this entry instead
    // of replacing one.
    editing_ = WebStation{QUuid::createUuid().toString(QUuid::WithoutBraces), QString(), QString()};
    emit editingChanged();
}

void WebRadioModel::edit(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    // A copy, so a reload while the sheet is open does not alter the entry. A row of -1, as the
    // menu passes for a vanished station, has already returned above.
    editing_ = rows_.at(row);
    emit editingChanged();
}

void WebRadioModel::cancel() {
    if (!editing_)
        return;
    editing_.reset();
    emit editingChanged();
}

bool WebRadioModel::save(const QString &name, const QString &url) {
    // On false nothing is stored and the entry stays open, so the listener can correct it.
    if (!editing_ || !settings_ || !valid(name, url))
        return false;
    const WebStation made{editing_->id, FieldText::trimmed(name), FieldText::trimmed(url)};
    // Works on the store's current list and finds the station by id, so earlier row numbers don't
    // matter. Editing b in a, b, c keeps it second; if b was deleted while the sheet was open, it
    // comes back at the end.
    QList<WebStation> list = StationList::stations(*settings_);
    const auto at = std::find_if(list.begin(), list.end(), [&](const WebStation &s) { return s.id == made.id; });
    if (at != list.end())
        *at = made;
    else
        list.append(made);
    StationList::setStations(*settings_, list);
    editing_.reset();
    emit editingChanged();
    reload();
    return true;
}

// The station may be a reference into rows_, which reload() replaces, so it is not read once the
// new list has been handed to the store. Without a store the radio is still stopped, but the list
// stays.
void WebRadioModel::removeStation(const WebStation &station) {
    if (radio_) {
        const std::optional<WebStation> on = radio_->station();
        if (on && on->id == station.id)
            radio_->stop();
    }
    if (!settings_)
        return;
    QList<WebStation> list = StationList::stations(*settings_);
    list.removeIf([&](const WebStation &s) { return s.id == station.id; });
    StationList::setStations(*settings_, list);
    reload();
}

void WebRadioModel::remove(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    removeStation(rows_.at(row));
}

void WebRadioModel::removeRows(const QList<int> &rows) {
    // The stations are copied out before the first removal, since each removal reloads rows_ and
    // shifts the rows behind it. For rows 0 and 1 of a, b, c, deleting by number would take a and
    // then c.
    QList<WebStation> gone;
    for (int r : rows)
        if (r >= 0 && r < rows_.size())
            gone << rows_.at(r);
    for (const WebStation &s : std::as_const(gone))
        removeStation(s);
}

SheetActionModel *WebRadioModel::menu(int row) {
    if (row < 0 || row >= rows_.size())
        return nullptr;
    // By id: the list may have changed between the press and the choice.
    const QString id = rows_.at(row).id;
    // The menu has no tie to this model's lifetime, so its actions hold a guarded pointer and do
    // nothing once the model is gone.
    QPointer<WebRadioModel> self(this);
    // Gives -1 when the station has left the list, which the range checks in edit() and remove()
    // turn into no action.
    const auto rowOf = [self, id] {
        if (!self)
            return -1;
        for (int r = 0; r < self->rows_.size(); ++r)
            if (self->rows_.at(r).id == id)
                return r;
        return -1;
    };
    QList<SheetAction> items;
    items.append({QUuid::createUuid(), QStringLiteral("Edit"), QStringLiteral("pencil"), false, [self, rowOf] {
                      if (self)
                          self->edit(rowOf());
                  }});
    items.append({QUuid::createUuid(), QStringLiteral("Delete"), QStringLiteral("trash"), true, [self, rowOf] {
                      if (self)
                          self->remove(rowOf());
                  }});
    return new SheetActionModel(items);
}
