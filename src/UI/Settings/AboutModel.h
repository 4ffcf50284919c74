#pragma once
// The about page: the version and one card per maintainer (the ring's colour from a stem's colour, the
// site and the tip address fixed at build time). A maintainer without a tip page shows a grey tip row
// that says it is coming and does nothing. Opening a link goes to the system browser. GUI thread.
#include "UI/Settings/SettingsDeps.h"

#include <QAbstractListModel>
#include <QColor>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class AboutModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    struct Maintainer {
        QString name, role;
        QString stem; // whose colour rings the picture
        QString siteTitle, siteIcon, siteValue;
        QUrl siteUrl;               // empty: no site row
        std::optional<QUrl> coffee; // no tip page when absent
        QString tipTitle, tipIcon;
    };
    enum Role {
        NameRole = Qt::UserRole + 1,
        RoleRole,
        InitialsRole,
        RingRole,
        SiteTitleRole,
        SiteIconRole,
        SiteValueRole,
        SiteUrlRole,
        HasTipRole,
        TipUrlRole,
        TipTitleRole,
        TipIconRole,
        HasSiteRole,
        TipNoteRole, // "Coming soon" without a tip page, else empty
        TipTileRole  // the tip symbol's tile: orange for a link, grey without
    };
    explicit AboutModel(QObject *parent = nullptr); // QML: the installed App's services
    // Reads the stem colours and opens links through `deps` (a link opens nothing without `open`).
    AboutModel(SettingsDeps deps, QList<Maintainer> people, QObject *parent = nullptr);

    // The people shown, built once, with the site configured at build time.
    static const QList<Maintainer> &maintainers();
    // The same with `site` (an http or https address; anything else, or nothing, gives no site row).
    static QList<Maintainer> maintainersAt(const QString &site);
    static QString initials(const QString &name);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(people_.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString version() const;

    Q_INVOKABLE void open(const QUrl &url) const;

private:
    SettingsDeps d_;
    QList<Maintainer> people_;
};
