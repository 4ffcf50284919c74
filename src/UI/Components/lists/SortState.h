#pragma once
// The listener's sort choice of one list, kept under "sort.<list>" and "sort.<list>.rev": the chosen
// option, its flip, the server parameter and the reload token. It is also the list of the menu's
// choices, each with its direction mark. Every state of the same list follows the stored keys, so the
// screens showing one list share it. A stored value of another type reads as the default. GUI thread.
#include "UI/Components/lists/SortOption.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class SortState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lists it sorts")
    Q_PROPERTY(QString list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(int chosen READ chosen NOTIFY changed)
    Q_PROPERTY(bool reversed READ reversed NOTIFY changed)
    Q_PROPERTY(bool descending READ descending NOTIFY changed)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    Q_PROPERTY(bool isRandom READ isRandom NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString upLabel READ upLabel NOTIFY changed)
    Q_PROPERTY(QString downLabel READ downLabel NOTIFY changed)
    Q_PROPERTY(QString param READ param NOTIFY changed)
    Q_PROPERTY(QString token READ token NOTIFY changed)
public:
    enum Role { TitleRole = Qt::UserRole + 1, SymbolRole, CurrentRole };
    Q_ENUM(Role)

    SortState(Settings *settings, const QString &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString list() const { return list_; }
    void setList(const QString &list);
    const QList<SortOption> &options() const { return *options_; }
    // The stored index when it lies within the table, else 0.
    int chosen() const { return index_; }
    bool reversed() const { return reversed_; }
    SortOption option() const;
    bool descending() const;
    bool isDefault() const { return index_ == 0 && !reversed_; }
    bool isRandom() const { return option().isRandom(); }
    QString title() const { return option().title; }
    QString upLabel() const { return option().up; }
    QString downLabel() const { return option().down; }
    QString param() const { return option().param(reversed_); }
    QString token() const;

    // The listener chose the option at `position`: the current one flips, another starts in its natural
    // direction.
    Q_INVOKABLE void pick(int position);
    // The direction section: ascending or descending; the direction in force changes nothing.
    Q_INVOKABLE void setDescending(bool descending);

signals:
    void listChanged();
    // The option or its flip changed (stored by this state or another one of the same list).
    void changed();

private:
    QString indexKey() const;
    QString revKey() const;
    void reload();

    QPointer<Settings> settings_;
    QString list_;
    const QList<SortOption> *options_;
    int index_ = 0;
    bool reversed_ = false;
    bool pending_ = false; // a reload is queued
};
