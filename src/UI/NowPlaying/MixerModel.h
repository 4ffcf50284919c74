#pragma once
// The stem mixer of the playing song: one row per stem (name, label, colour, percent, setting, meter),
// the chip strip (save the song's mix, bring it back, a new preset, the mix presets) and the layout of
// the rows. A 33 ms timer steps the meters while the panel shows and stems play with play wanted, or
// until they have fallen to rest after that; each tick updates the meter role alone. Every control calls one operation of the player. GUI thread.
#include "UI/Components/overlays/SheetActionModel.h"
#include "UI/NowPlaying/Meters.h"
#include "UI/NowPlaying/MixerChipsModel.h"
#include "UI/NowPlaying/MixerRows.h"
#include "UI/NowPlaying/NowPlayingDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Overlays;
class PlayerPort;
class Settings;

class MixerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/services/PlayerPort.h")
    Q_MOC_INCLUDE("UI/Components/overlays/Overlays.h")
    Q_PROPERTY(PlayerPort *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(Overlays *overlays READ overlays WRITE setOverlays NOTIFY overlaysChanged)
    // The panel is on screen: the meters' timer runs only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool roomy READ roomy WRITE setRoomy NOTIFY layoutChanged)
    Q_PROPERTY(bool spread READ spread WRITE setSpread NOTIFY layoutChanged)
    Q_PROPERTY(double panelHeight READ panelHeight WRITE setPanelHeight NOTIFY layoutChanged)
    // The chip strip's measured height with its margins; 48 until measured.
    Q_PROPERTY(double chipsHeight READ chipsHeight WRITE setChipsHeight NOTIFY layoutChanged)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(double topGap READ topGap NOTIFY layoutChanged)
    Q_PROPERTY(bool original READ original NOTIFY sourceChanged)
    Q_PROPERTY(bool stemsPlaying READ isStems NOTIFY sourceChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(MixerChipsModel *chips READ chips CONSTANT)
    Q_PROPERTY(SheetActionModel *chipMenu READ chipMenu CONSTANT)
    Q_PROPERTY(QString originalText READ originalText CONSTANT)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        LabelRole,
        ColorRole,
        PercentRole,
        LevelRole,
        MutedRole,
        SoloRole,
        EnabledRole,
        MeterRole // 0...1 on the 48 dB scale; -1: no meter (muted, or stems not playing)
    };
    static constexpr int tickMs = 33;
    // The card shown in place of the chips while the song plays from its original file.
    static QString originalText();

    // QML: the settings of the installed App; the player and overlays come as properties.
    explicit MixerModel(QObject *parent = nullptr);
    // Tests: everything given, the meters on `clock`.
    MixerModel(NowPlayingDeps deps, PlayerPort *player, Overlays *overlays, Meters::Clock clock = {},
               QObject *parent = nullptr);
    ~MixerModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    PlayerPort *player() const { return player_; }
    void setPlayer(PlayerPort *player);
    Overlays *overlays() const { return overlays_; }
    void setOverlays(Overlays *overlays);
    bool shown() const { return shown_; }
    void setShown(bool on);
    bool roomy() const { return roomy_; }
    void setRoomy(bool on);
    bool spread() const { return spread_; }
    void setSpread(bool on);
    double panelHeight() const { return height_; }
    void setPanelHeight(double h);
    double chipsHeight() const { return chipsH_; }
    void setChipsHeight(double h);
    double rowHeight() const { return rows().rowHeight; }
    double topGap() const { return rows().topGap; }
    MixerRows rows() const;
    bool original() const;
    bool isStems() const;
    bool ticking() const { return timer_.isActive(); }
    MixerChipsModel *chips() { return &chips_; }
    SheetActionModel *chipMenu() { return &menu_; }
    // The meters' shown levels, one per stem.
    const QList<float> &levels() const { return meters_.shown(); }

    // The row's fader, mute and solo.
    Q_INVOKABLE void setLevel(int row, double level);
    Q_INVOKABLE void toggleMute(int row);
    Q_INVOKABLE void toggleSolo(int row);
    // A chip tapped.
    Q_INVOKABLE void tapChip(int row);
    // Fills chipMenu with the chip's long-press actions; false when it has none.
    Q_INVOKABLE bool openChipMenu(int row);
    // One step of the meters: the meter role of every row.
    Q_INVOKABLE void tick();

signals:
    void playerChanged();
    void overlaysChanged();
    void shownChanged();
    void layoutChanged();
    void sourceChanged();
    void tickingChanged();
    // "Edit Stems": the shell opens the stem editor in Settings.
    void editStemsRequested();
    // A chip was selected or deselected (once per chip).
    void chipSelectionFlipped();

private:
    struct Row {
        QString name;
        StemSetting setting;
    };
    void follow();
    void refresh();
    void refreshChips();
    // Stems play and play is wanted: the meters read the engine's levels.
    bool sounding() const;
    void updateTimer();
    void stepMeters();
    double meterOf(int row) const;
    QList<MixerChip> buildChips() const;
    void newPreset();
    void toast(const QString &text, const QString &icon);

    QPointer<PlayerPort> player_;
    Settings *settings_ = nullptr;
    QPointer<Overlays> overlays_;
    QMetaObject::Connection mixLink_, playLink_;
    Meters meters_;
    QTimer timer_;
    QList<Row> rows_;
    bool stems_ = false;
    bool original_ = false;
    bool shown_ = false, roomy_ = false, spread_ = false;
    double height_ = 0, chipsH_ = 48;
    MixerChipsModel chips_;
    SheetActionModel menu_;
};
