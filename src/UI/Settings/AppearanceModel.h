#pragma once
// The appearance page's two pickers: the theme cards (each with a preview palette of its theme and the
// chosen accent) and the accent circles (in the dark or light column, after the page's palette).
// Choosing the chosen one again writes nothing. Follows the store. GUI thread.
#include "Core/SettingEnums.h"
#include "UI/Settings/SettingsDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Settings;

class AppearanceRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppearanceModel")
public:
    enum Kind { Themes, Accents };
    enum Role { NameRole = Qt::UserRole + 1, SelectedRole, ColorRole, BgRole, CellRole, LabelRole, AccentRole };
    AppearanceRows(Kind kind, QObject *parent) : QAbstractListModel(parent), kind_(kind) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The state the rows show; only what changed is announced.
    void show(SettingEnums::ThemeMode theme, SettingEnums::Accent accent, bool dark);

private:
    Kind kind_;
    SettingEnums::ThemeMode theme_ = SettingEnums::ThemeMode::Black;
    SettingEnums::Accent accent_ = SettingEnums::Accent::Music;
    bool dark_ = true;
};

class AppearanceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppearanceRows *themes READ themes CONSTANT)
    Q_PROPERTY(AppearanceRows *accents READ accents CONSTANT)
    // Whether the page is drawn in a dark palette: the circles take the dark column then.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
public:
    explicit AppearanceModel(QObject *parent = nullptr); // QML: the installed App's settings
    explicit AppearanceModel(const SettingsDeps &deps, QObject *parent = nullptr);

    AppearanceRows *themes() { return &themes_; }
    AppearanceRows *accents() { return &accents_; }
    bool dark() const { return dark_; }
    void setDark(bool on);

    Q_INVOKABLE void chooseTheme(int row);
    Q_INVOKABLE void chooseAccent(int row);

signals:
    void darkChanged();

private:
    void refresh();

    QPointer<Settings> settings_;
    bool dark_ = true;
    AppearanceRows themes_{AppearanceRows::Themes, this};
    AppearanceRows accents_{AppearanceRows::Accents, this};
};
