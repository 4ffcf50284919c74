#pragma once
// The mixer's chip strip as a list: rows come and go by key, and a row whose look changes is updated
// in place. GUI thread.
#include "UI/NowPlaying/MixerChip.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class MixerChipsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the mixer's chips")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, TextRole, IconRole, SelectedRole, LockedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(chips_.size()); }
    const QList<MixerChip> &chips() const { return chips_; }
    // Takes the new strip: rows whose key went are removed, new keys inserted, changed looks updated;
    // a strip whose remaining keys changed order is reset. Answers how many chips changed `selected`.
    int set(QList<MixerChip> chips);
    // Index of the chip with this key; -1 when none.
    Q_INVOKABLE int indexOf(const QString &key) const;

signals:
    void countChanged();

private:
    QList<MixerChip> chips_;
};
