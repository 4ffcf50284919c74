#pragma once
// The library layout page: the start page's sections (each with its switch), its station rows and its
// browse rows, in the listener's order. Keeps no copy: every drag and switch is stored through the start
// page's own operations, and the rows follow the store. GUI thread.
#include "UI/Settings/SettingsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class Settings;

class LayoutRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by LibraryLayoutModel")
public:
    enum Role { NameRole = Qt::UserRole + 1, ShownRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(names_.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{NameRole, "name"}, {ShownRole, "shown"}}; }

    const QStringList &names() const { return names_; }
    // The rows as now stored; a single move moves one row, anything else starts again.
    void show(const QStringList &names, const QSet<QString> &hidden);

private:
    QStringList names_;
    QSet<QString> hidden_;
};

class LibraryLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LayoutRows *sections READ sections CONSTANT)
    Q_PROPERTY(LayoutRows *stations READ stations CONSTANT)
    Q_PROPERTY(LayoutRows *browse READ browse CONSTANT)
public:
    enum List { Sections, Stations, Browse };
    Q_ENUM(List)

    explicit LibraryLayoutModel(QObject *parent = nullptr); // QML: the installed App's settings
    explicit LibraryLayoutModel(const SettingsDeps &deps, QObject *parent = nullptr);

    LayoutRows *sections() { return &rows_[Sections]; }
    LayoutRows *stations() { return &rows_[Stations]; }
    LayoutRows *browse() { return &rows_[Browse]; }

    // A drag of one row of `list` from `source` to the insertion point `destination`.
    Q_INVOKABLE void move(int list, int source, int destination);
    // A section's switch flipped (either way).
    Q_INVOKABLE void toggle(int row);

private:
    void refresh();

    QPointer<Settings> settings_;
    LayoutRows rows_[3];
};
