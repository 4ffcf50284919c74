#pragma once
// The equaliser screen and the deck's equaliser panel: switches, the output and its profile, the mode,
// the active profile's ten bands (the rows), its curve and preamp, and the profile sheets. Keeps
// nothing of its own: everything is read from the controller on each of its changes, and every control
// calls one controller operation. A change updates only the bands that moved. GUI thread.
#include "EQ/EqState.h"
#include "UI/Equaliser/EqualiserDeps.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class EqController;
class Ui;

class EqScreenModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool antiClip READ antiClip NOTIFY changed)
    Q_PROPERTY(bool automatic READ automatic NOTIFY changed)
    Q_PROPERTY(bool hasActive READ hasActive NOTIFY changed)
    Q_PROPERTY(QString activeName READ activeName NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString outputLabel READ outputLabel NOTIFY changed)
    Q_PROPERTY(QString outputValue READ outputValue NOTIFY changed)
    Q_PROPERTY(QString outputIcon READ outputIcon NOTIFY changed)
    Q_PROPERTY(QColor outputColor READ outputColor NOTIFY changed)
    Q_PROPERTY(QString modeFooter READ modeFooter NOTIFY changed)
    Q_PROPERTY(QVariant chain READ chain NOTIFY changed)
    Q_PROPERTY(double preampDb READ preampDb NOTIFY changed)
    Q_PROPERTY(QString preampText READ preampText NOTIFY changed)
    Q_PROPERTY(QString filtersValue READ filtersValue NOTIFY changed)
    Q_PROPERTY(QString presetsValue READ presetsValue CONSTANT)
    Q_PROPERTY(QStringList profileNames READ profileNames NOTIFY changed)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY changed)
    Q_PROPERTY(QStringList presetNames READ presetNames CONSTANT)
public:
    enum Role { GainRole = Qt::UserRole + 1, ValueRole, TextRole, AccentRole, CaptionRole };

    // QML: the installed App's controller.
    explicit EqScreenModel(QObject *parent = nullptr);
    EqScreenModel(EqualiserDeps deps, Ui *ui, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    bool on() const;
    bool antiClip() const;
    bool automatic() const;
    bool hasActive() const { return active_.has_value(); }
    QString activeName() const { return active_ ? active_->name : QString(); }
    QString header() const;
    QString outputLabel() const;
    QString outputValue() const;
    QString outputIcon() const;
    QColor outputColor() const;
    QString modeFooter() const;
    QVariant chain() const;
    double preampDb() const { return preamp_; }
    QString preampText() const;
    QString filtersValue() const;
    QString presetsValue() const;
    QStringList profileNames() const;
    int activeIndex() const;
    QStringList presetNames() const;

    Q_INVOKABLE void refreshRoute();
    Q_INVOKABLE void setOn(bool on);
    Q_INVOKABLE void setAntiClip(bool on);
    Q_INVOKABLE void setAutomatic(bool on);
    // A band slider's value (-1 ... +1) as a gain in 0.1 dB steps.
    Q_INVOKABLE void setBand(int band, double value);
    Q_INVOKABLE void loadPreset(int index);
    // Pins the profile at this row of `profileNames` (Manual with it), the active one too.
    Q_INVOKABLE void pin(int row);
    // The sheets.
    Q_INVOKABLE void deviceSheet();
    Q_INVOKABLE void profilesSheet();
    Q_INVOKABLE void profileMenu();
    Q_INVOKABLE void presetsSheet();
    Q_INVOKABLE void openFilters();
    // "More" of the deck panel: the equaliser screen in Settings.
    Q_INVOKABLE void openScreen();

    // The effective preamp of a profile: its own, plus the anti-clipping attenuation when that is on.
    static float effectivePreamp(const EqState &state, const EqProfile &profile);
    static QColor kindColor(DeviceKind kind);
    static const QStringList &captions();

signals:
    void uiChanged();
    void changed();

private:
    void refresh();
    void pinId(const QString &id);
    void profileMenuFor(const EqProfile &profile);

    QPointer<EqController> eq_;
    QPointer<Ui> ui_;
    std::optional<EqProfile> active_;
    float preamp_ = 0;
};
