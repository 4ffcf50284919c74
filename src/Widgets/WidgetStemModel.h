#pragma once
// The stems of one widget as rows: knob angles, enabled nudges, silence and bar heights worked out here.
// A new snapshot with the same stems in the same order changes only the rows and roles that differ.
// GUI thread.
#include "Shared/WidgetSnapshot.h"

#include <QAbstractListModel>

class WidgetStemModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        LabelRole,
        ColorRole,
        LevelRole,   // clamped to 0...1
        PercentRole, // as published, unclamped
        SilentRole,
        SweepRole,   // degrees of the value arc: 270 x level
        PointerRole, // degrees from straight up: level x 270 - 135
        MinusEnabledRole,
        PlusEnabledRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setSnapshot(const WidgetSnapshot &snap);
    int count() const { return int(rows_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Row values, as the roles give them.
    struct Row {
        QString name;
        QString label;
        quint32 color = 0;
        double level = 0;
        int percent = 0;
        bool silent = false;
        bool operator==(const Row &) const = default;
    };
    static Row row(const WidgetSnapshot &snap, const WidgetStem &stem);
    QVariant value(const Row &r, int role) const;

signals:
    void countChanged();

private:
    QList<Row> rows_;
};
