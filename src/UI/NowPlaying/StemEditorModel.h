#pragma once
// The stem editor: the locked preset, the mixer bar (the presets the mixer's chips show, in order),
// the hidden built-ins and the listener's own presets. It keeps nothing of its own: every row and
// count is read again from the four preset settings ("presets", "presetOrder", "hiddenPresets",
// "lockedPreset") and "acapella" whenever one changes, and every control writes them. GUI thread.
#include "Playback/MixPreset.h"
#include "UI/NowPlaying/NowPlayingDeps.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Overlays;
class PresetSheetModel;
class Settings;

class StemEditorModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/Overlays.h")
    Q_MOC_INCLUDE("UI/NowPlaying/PresetSheetModel.h")
    Q_PROPERTY(Overlays *overlays READ overlays WRITE setOverlays NOTIFY overlaysChanged)
    Q_PROPERTY(bool hasLocked READ hasLocked NOTIFY changed)
    Q_PROPERTY(QString lockedName READ lockedName NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(int ownCount READ ownCount NOTIFY changed)
    Q_PROPERTY(QString restoreFooter READ restoreFooter NOTIFY changed)
    // The open preset sheet; null while none is open.
    Q_PROPERTY(PresetSheetModel *sheet READ sheet NOTIFY sheetChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, CustomRole, DeletableRole, ArmedRole };

    // QML: the settings of the installed App.
    explicit StemEditorModel(QObject *parent = nullptr);
    StemEditorModel(NowPlayingDeps deps, Overlays *overlays, QObject *parent = nullptr);
    ~StemEditorModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Overlays *overlays() const { return overlays_; }
    void setOverlays(Overlays *overlays);
    bool hasLocked() const;
    QString lockedName() const;
    int hiddenCount() const { return int(hidden_.size()); }
    int ownCount() const;
    QString restoreFooter() const;
    PresetSheetModel *sheet() const { return sheet_; }
    const QList<MixPreset> &bar() const { return bar_; }
    const QList<MixPreset> &hiddenList() const { return hidden_; }

    Q_INVOKABLE void unlock();
    // The mixer bar's order: the moved bar, then the hidden built-ins as they were.
    Q_INVOKABLE void move(int from, int to);
    // A drop of row `source` at insertion point `destination` (counted before the move).
    Q_INVOKABLE void reorder(int source, int destination) {
        move(source, source < destination ? destination - 1 : destination);
    }
    // Own presets go; built-ins are hidden. Either is unlocked when it was the locked one. "Full Mix"
    // (the built-in) cannot go.
    Q_INVOKABLE void remove(int row);
    // The red minus: reveals the row's Delete button (the second step, which calls `remove`), or hides it
    // again. One row at a time; any other tap, or a change of the list, hides it.
    Q_INVOKABLE void arm(int row);
    Q_INVOKABLE void disarm();
    QString armedId() const { return armed_; }
    Q_INVOKABLE void restoreHidden();
    // Asks first; the lock of an own preset goes with them.
    Q_INVOKABLE void deleteAllOwn();
    // Opens the sheet for an own preset (as stored now); a built-in row opens nothing.
    Q_INVOKABLE bool open(int row);
    Q_INVOKABLE void openNew();
    // The sheet's Cancel (writes nothing) and Save (writes, then closes; a blank name keeps it open).
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void saveSheet();

    // The confirmation's title for `own` presets.
    static QString deleteAllTitle(int own);

signals:
    void overlaysChanged();
    void changed();
    void sheetChanged();

private:
    void refresh();
    QString display(const MixPreset &preset) const;
    void setSheet(PresetSheetModel *sheet);
    void setArmed(const QString &id);

    Settings *settings_ = nullptr;
    QPointer<Overlays> overlays_;
    QList<MixPreset> bar_;
    QList<MixPreset> hidden_;
    QPointer<PresetSheetModel> sheet_;
    QString armed_; // the id of the row showing Delete; empty: none
};
