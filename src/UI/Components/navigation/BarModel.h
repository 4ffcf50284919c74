#pragma once
// The tab bar's items and selection. The deck joins the bar while the window is split and something is
// current: in place of the last tab but Settings in a full bar, else just before Settings. An item's
// identity is its place, so a deck taking a tab's place changes that row only. GUI thread.
#include "UI/Components/navigation/BarSlot.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class Settings;
class Ui;

class BarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root model")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // 0..8: the selected tab's page; 9: the deck.
    Q_PROPERTY(int page READ page NOTIFY currentIndexChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, IconRole, DeckRole, TabRole, SelectedRole };
    static constexpr int deckPage = 9;

    BarModel(Ui *ui, Settings *settings, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<BarSlot> &slotList() const { return slots_; }
    int count() const { return int(slots_.size()); }
    int currentIndex() const { return current_; }
    int page() const;
    // A tap on an item, a repeated one included.
    Q_INVOKABLE void choose(int row);

    // The bar for a layout, with or without the deck.
    static QList<BarSlot> slotsFor(const QList<Tab::Value> &tabs, bool deck);
    static QString title(const BarSlot &slot);
    static QString icon(const BarSlot &slot);
    Q_INVOKABLE static QString tabTitle(int tab);
    Q_INVOKABLE static QString tabIcon(int tab);

signals:
    void currentIndexChanged();
    void countChanged();

private:
    void rebuild();
    void reselect();

    Ui *ui_;
    Settings *settings_;
    QList<BarSlot> slots_;
    int current_ = -1;
    int page_ = -1;
};
