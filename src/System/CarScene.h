#pragma once
// The car display: builds its templates from the car library, plays tapped rows, keeps the now-playing
// buttons in step with the player and shows the player's messages as alerts. GUI thread.
#include "System/CarInterfaceController.h"
#include "System/CarItem.h"
#include "System/CarLibrary.h"
#include "System/CarLimits.h"
#include "System/CarListTemplate.h"
#include "System/CarNowPlayingTemplate.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QUuid>
#include <optional>

class PlayerForCar;
class Delays;

class CarScene : public QObject, public CarNowPlayingTemplate::Observer {
    Q_OBJECT
    Q_PROPERTY(CarInterfaceController *controller READ controller NOTIFY connectedChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    struct Deps {
        CarLibrary *library = nullptr;
        PlayerForCar *player = nullptr;
        CarLibrary::Reach reach;                                 // whether the home servers answer
        std::function<bool()> lastHome;                          // the latest answer, without asking
        std::function<void(std::function<void()>)> onHomeChange; // registers a change listener
        std::function<void(bool)> setCar;                        // the activity's car flag
        CarLimits limits;
        Delays *delays = nullptr; // the alert's dismissal; event-loop timers by default
    };

    static constexpr int alertMs = 4000;
    static constexpr int tilePoints = 120;

    explicit CarScene(Deps deps, QObject *parent = nullptr);
    ~CarScene() override;

    // The car connected with this controller / went away.
    void connectCar(CarInterfaceController *ic);
    void disconnectCar();

    CarInterfaceController *controller() const { return ic_; }
    bool connected() const { return ic_ != nullptr; }
    const QStringList &tabIds() const { return tabIds_; }
    std::optional<bool> lastHome() const { return lastHome_; }
    std::optional<QUuid> listenerId() const { return listenerId_; }
    std::optional<QUuid> messageId() const { return messageId_; }
    // Tasks still running (root builds, list loads, picks): the library must outlive them.
    int pending() const { return *pending_; }
    // Root builds that got as far as showing a tab bar.
    int rootBuilds() const { return rootBuilds_; }

    // A letter tile: the upper-cased first character (or "#") on a dark square, drawn once per key.
    static QString tileKey(const QString &text);
    static QImage letterTile(const QString &text, qreal devicePixelRatio = 1.0);

    void upNextTapped() override;
    // Rows to sections under the limits (public for the tests of the cut).
    QList<CarListSection> sections(const QList<CarItem> &rows);

signals:
    void connectedChanged();

private:
    void reloadRoot(bool force);
    void load(CarListTemplate *t, const QString &id);
    void push(const QString &id, const QString &title);
    CarListItem *listItem(const CarItem &row);
    void pick(const QString &id, std::function<void()> completion);
    void updateNowPlaying();
    void showQueue();
    void alert(const QString &text);

    Deps d_;
    QPointer<CarInterfaceController> ic_;
    std::optional<QUuid> listenerId_, messageId_;
    QStringList tabIds_;
    std::optional<bool> lastHome_;
    quint64 alertSeq_ = 0;
    int rootBuilds_ = 0;
    bool homeHooked_ = false;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
};
