/*
 * Presents a fixed list of maintainers as rows, most values straight from the record and the rest,
 * such as initials and colours, worked out on each read. The default constructor shows the shared
 * list from maintainers(), while the other takes any list. Nothing changes the people after
 * construction, so the model sends no change signals.
 */
#include "UI/Settings/AboutModel.h"
#include "UI/Settings/SettingsText.h"

#ifndef QUAVORA_SITE_URL
// A fallback that lets the file compile when the build defines no site; a value from the build
// wins.
#define QUAVORA_SITE_URL ""
#endif

QList<AboutModel::Maintainer> AboutModel::maintainersAt(const QString &site) {
    Maintainer team;
    team.name = QStringLiteral("Quavora team");
    team.role = QStringLiteral("Player, stems and the mixer");
    team.stem = QStringLiteral("vocals");
    // Only an absolute web address makes a site row: a link nobody answers is worse than none.
    const QUrl url(site.trimmed(), QUrl::StrictMode);
    // A bare host name parses as a relative path and is refused here, as is an address without a
    // host. siteUrl then stays empty, which HasSiteRole reports as no site.
    if (url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        team.siteUrl = url;
    team.siteTitle = QStringLiteral("Website");
    team.siteIcon = QStringLiteral("globe");
    team.siteValue = team.siteUrl.host();
    team.tipTitle = QStringLiteral("Leave a Tip");
    team.tipIcon = QStringLiteral("cup.and.saucer.fill");
    return QList<Maintainer>{team};
}

const QList<AboutModel::Maintainer> &AboutModel::maintainers() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<Maintainer> people = maintainersAt(QStringLiteral(QUAVORA_SITE_URL));
    return people;
}

// Takes the first letters of the first two words that begin with a letter: "Quavora team" gives
// "QT". A word starting with a digit is passed over without using up a place. Skipping empty parts
// guarantees that at(0) exists, even with doubled spaces.
QString AboutModel::initials(const QString &name) {
    QString out;
    for (const QString &word : name.split(u' ', Qt::SkipEmptyParts))
        if (out.size() < 2 && word.at(0).isLetter())
            out += word.at(0).toUpper();
    return out;
}

AboutModel::AboutModel(QObject *parent) : AboutModel(SettingsDeps::fromApp(), maintainers(), parent) {}

AboutModel::AboutModel(SettingsDeps deps, QList<Maintainer> people, QObject *parent)
    : QAbstractListModel(parent), d_(std::move(deps)), people_(std::move(people)) {}

QVariant AboutModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Maintainer &m = people_[index.row()];
    switch (role) {
    case NameRole:
        return m.name;
    case RoleRole:
        return m.role;
    case InitialsRole:
        return initials(m.name);
    case RingRole: {
        // 0 stands for no known colour, whether the lookup is absent or returns it, and gives the
        // grey ring; a stem colour of plain 0 would therefore show grey too.
        const quint32 rgb = d_.stemColor ? d_.stemColor(m.stem) : 0;
        return QColor::fromRgb(rgb ? rgb : 0x8E8E93u);
    }
    case SiteTitleRole:
        return m.siteTitle;
    case SiteIconRole:
        return m.siteIcon;
    case SiteValueRole:
        return m.siteValue;
    case SiteUrlRole:
        return m.siteUrl;
    case HasSiteRole:
        return !m.siteUrl.isEmpty();
    case HasTipRole:
        return m.coffee.has_value();
    case TipUrlRole:
        // An absent tip page becomes an empty URL, which open() ignores, so tapping the greyed row
        // does nothing.
        return m.coffee.value_or(QUrl());
    // Without a tip page the row keeps its place, greyed, and promises one.
    case TipTitleRole:
        return m.coffee ? m.tipTitle : QStringLiteral("Leave a Tip");
    case TipIconRole:
        return m.coffee ? m.tipIcon : QStringLiteral("cup.and.saucer.fill");
    case TipNoteRole:
        return m.coffee ? QString() : QStringLiteral("Coming soon");
    case TipTileRole:
        return QColor::fromRgb(m.coffee ? 0xFF9500u : 0x8E8E93u);
    }
    return {};
}

// QML delegates reach the values by these names, so a new role needs an entry here as well as a
// case in data().
QHash<int, QByteArray> AboutModel::roleNames() const {
    return {{NameRole, "name"},           {RoleRole, "role"},           {InitialsRole, "initials"},
            {RingRole, "ring"},           {SiteTitleRole, "siteTitle"}, {SiteIconRole, "siteIcon"},
            {SiteValueRole, "siteValue"}, {SiteUrlRole, "siteUrl"},     {HasTipRole, "hasTip"},
            {TipUrlRole, "tipUrl"},       {TipTitleRole, "tipTitle"},   {TipIconRole, "tipIcon"},
            {HasSiteRole, "hasSite"},     {TipNoteRole, "tipNote"},     {TipTileRole, "tipTile"}};
}

QString AboutModel::version() const { return SettingsText::appVersion(); }

void AboutModel::open(const QUrl &url) const {
    if (!url.isValid() || url.isEmpty())
        return;
    d_.openUrl(url);
}
