#pragma once
// The tab bar editor: the tabs in the bar (Settings always among them, at most five) and the tabs that
// can be added. Read from the store once; every change is written at once. GUI thread.
#include "UI/Settings/SettingsDeps.h"
#include "UI/Settings/TabRows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class TabBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TabRows *shown READ shown CONSTANT)
    Q_PROPERTY(TabRows *available READ available CONSTANT)
    // While the bar is full, adding is off.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)
public:
    explicit TabBarModel(QObject *parent = nullptr); // QML: the installed App's settings
    explicit TabBarModel(const SettingsDeps &deps, QObject *parent = nullptr);

    TabRows *shown() { return &shown_; }
    TabRows *available() { return &available_; }
    bool canAdd() const { return shown_.tabs().size() < Tab::maxTabs; }
    QString footer() const;

    // Removes the tabs at these rows of the bar; Settings stays. Only Settings left: the default bar.
    Q_INVOKABLE void remove(const QList<int> &rows);
    Q_INVOKABLE void removeAt(int row) { remove({row}); }
    // Appends a tab while the bar has room.
    Q_INVOKABLE void add(int tab);
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    void apply(const QList<Tab::Value> &tabs, bool store = true);

    QPointer<Settings> settings_;
    TabRows shown_, available_;
};
