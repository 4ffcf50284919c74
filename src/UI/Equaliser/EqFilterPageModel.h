#pragma once
// The editor of one parametric filter: its type, frequency, gain, Q, slope, channel and switch, and a
// drag on the live curve. Every control writes the whole filter back through the controller, which
// clamps it; the page shows what was stored. A filter that is gone takes this page's route out of its
// own tab. GUI thread.
#include "EQ/EqProfile.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Equaliser/EqualiserDeps.h"
#include "UI/Equaliser/OwnRoute.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

class EqController;

class EqFilterPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY idsChanged)
    Q_PROPERTY(QString filterId READ filterId WRITE setFilterId NOTIFY idsChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString typeName READ typeName NOTIFY changed)
    Q_PROPERTY(bool filterOn READ filterOn NOTIFY changed)
    Q_PROPERTY(bool curveOn READ curveOn NOTIFY changed)
    Q_PROPERTY(bool hasGain READ hasGain NOTIFY changed)
    Q_PROPERTY(bool hasSlope READ hasSlope NOTIFY changed)
    Q_PROPERTY(bool showQ READ showQ NOTIFY changed)
    Q_PROPERTY(QString freqText READ freqText NOTIFY changed)
    Q_PROPERTY(QString gainText READ gainText NOTIFY changed)
    Q_PROPERTY(QString qText READ qText NOTIFY changed)
    Q_PROPERTY(double freqPosition READ freqPosition NOTIFY changed)
    Q_PROPERTY(double gainPosition READ gainPosition NOTIFY changed)
    Q_PROPERTY(double qPosition READ qPosition NOTIFY changed)
    Q_PROPERTY(int slopeIndex READ slopeIndex NOTIFY changed)
    Q_PROPERTY(int channelIndex READ channelIndex NOTIFY changed)
    Q_PROPERTY(QString curveFooter READ curveFooter NOTIFY changed)
    Q_PROPERTY(QString paramsFooter READ paramsFooter NOTIFY changed)
    Q_PROPERTY(QVariant chain READ chain NOTIFY changed)
    Q_PROPERTY(QVariant nodes READ nodes NOTIFY changed)
    Q_PROPERTY(QVariant highlight READ highlight NOTIFY changed)
public:
    static constexpr double curveRange = 18;
    static constexpr std::array<int, 5> slopes = {6, 12, 24, 36, 48};

    explicit EqFilterPageModel(QObject *parent = nullptr); // QML: over the installed App
    EqFilterPageModel(EqualiserDeps deps, Ui *ui, QObject *parent = nullptr);

    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    QString profileId() const { return profileId_; }
    void setProfileId(const QString &id);
    QString filterId() const { return filterId_; }
    void setFilterId(const QString &id);
    bool exists() const { return filter_.has_value(); }
    const std::optional<EqFilter> &filter() const { return filter_; }
    QString title() const;
    QString typeName() const;
    bool filterOn() const { return filter_ && filter_->on; }
    bool curveOn() const;
    bool hasGain() const;
    bool hasSlope() const;
    bool showQ() const;
    QString freqText() const;
    QString gainText() const;
    QString qText() const;
    double freqPosition() const;
    double gainPosition() const;
    double qPosition() const;
    int slopeIndex() const;
    int channelIndex() const;
    QString curveFooter() const;
    QString paramsFooter() const;
    QVariant chain() const;
    QVariant nodes() const;
    QVariant highlight() const;

    // A finger on the curve at (x, y) of a row width × height: this filter's handle goes there.
    Q_INVOKABLE void drag(double x, double y, double width, double height);
    Q_INVOKABLE void setFreqPosition(double v);
    Q_INVOKABLE void setGainPosition(double v);
    Q_INVOKABLE void setQPosition(double v);
    Q_INVOKABLE void setFilterOn(bool on);
    Q_INVOKABLE void setSlopeIndex(int i);
    Q_INVOKABLE void setChannelIndex(int i);
    Q_INVOKABLE void setType(int type);
    Q_INVOKABLE void typeSheet();
    Q_INVOKABLE void freqPrompt();
    Q_INVOKABLE void gainPrompt();
    Q_INVOKABLE void qPrompt();
    Q_INVOKABLE void menu();
    Q_INVOKABLE void appeared();

signals:
    void uiChanged();
    void idsChanged();
    void changed();

private:
    void refresh();
    void closeIfGone();
    // Writes the rendered filter with one change.
    void put(const std::function<void(EqFilter &)> &edit);
    void number(const QString &title, const QString &message, float value, std::function<void(EqFilter &, float)> set);

    QPointer<EqController> eq_;
    QPointer<Ui> ui_;
    QString profileId_, filterId_;
    std::optional<EqProfile> profile_;
    std::optional<EqFilter> filter_;
    int position_ = -1;
    OwnRoute own_;
};
