#pragma once
// The parametric filter list of one profile: its curve with numbered handles (a tap opens the nearest),
// the manual preamp, one row per filter, adding, duplicating, removing, and pasting or copying APO text.
// Reads the controller on each of its changes; a change updates only the rows and roles it touches.
// A profile that is gone takes this screen's route out of its own tab. GUI thread.
#include "EQ/EqProfile.h"
#include "UI/Equaliser/EqualiserDeps.h"
#include "UI/Equaliser/OwnRoute.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ClipboardPort;
class EqController;
class Ui;

class EqFiltersModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(Ui *ui READ ui WRITE setUi NOTIFY uiChanged)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(QVariant chain READ chain NOTIFY changed)
    Q_PROPERTY(QVariant nodes READ nodes NOTIFY changed)
    Q_PROPERTY(double totalPreamp READ totalPreamp NOTIFY changed)
    Q_PROPERTY(double preampPosition READ preampPosition NOTIFY changed)
    Q_PROPERTY(QString preampText READ preampText NOTIFY changed)
    Q_PROPERTY(QString preampFooter READ preampFooter NOTIFY changed)
public:
    enum Role { TitleRole = Qt::UserRole + 1, SummaryRole, OnRole, IdRole };
    static constexpr double curveHeight = 170;
    static constexpr double curveRange = 18;

    explicit EqFiltersModel(QObject *parent = nullptr); // QML: over the installed App
    EqFiltersModel(EqualiserDeps deps, Ui *ui, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Ui *ui() const { return ui_; }
    void setUi(Ui *ui);
    QString profileId() const { return profileId_; }
    void setProfileId(const QString &id);
    bool exists() const { return profile_.has_value(); }
    QString name() const { return profile_ ? profile_->name : QString(); }
    bool on() const;
    QVariant chain() const;
    QVariant nodes() const;
    double totalPreamp() const { return total_; }
    double preampPosition() const;
    QString preampText() const;
    QString preampFooter() const;

    // A tap on the curve `width` wide: the nearest handle's editor, when it is close enough sideways.
    Q_INVOKABLE bool tap(double x, double y, double width);
    Q_INVOKABLE void setFilterOn(int row, bool on);
    Q_INVOKABLE void duplicate(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void open(int row);
    // A row's menu: Duplicate, Delete.
    Q_INVOKABLE void rowMenu(int row);
    Q_INVOKABLE void setPreampPosition(double x);
    Q_INVOKABLE void preampPrompt();
    Q_INVOKABLE void add();
    Q_INVOKABLE void apoMenu();
    Q_INVOKABLE void importApo();
    // The screen is on show: a profile gone by now closes it.
    Q_INVOKABLE void appeared();

    // "10 filters and preamp −6.2 dB".
    static QString loaded(int filters, std::optional<float> preamp);
    // The paste confirmation's message.
    static QString importMessage(int filters, std::optional<float> preamp, int skipped, const QString &profile,
                                 int replacing);

signals:
    void uiChanged();
    void profileIdChanged();
    void changed();

private:
    void refresh();
    void closeIfGone();
    void openFilter(const QString &filterId);

    QPointer<EqController> eq_;
    QPointer<Ui> ui_;
    ClipboardPort *clipboard_ = nullptr;
    QString profileId_;
    std::optional<EqProfile> profile_;
    float total_ = 0;
    OwnRoute own_;
};
