#pragma once
// The presenter of transient interface: toasts, action sheets, confirmations, prompts, the
// add-to-playlist sheet and the photo flow. It holds requests and decides when they show; the hosts
// in QML draw them, each for one level. GUI thread.
#include "UI/Components/overlays/OverlayActions.h"
#include "UI/Components/overlays/OverlayAddToPlaylist.h"
#include "UI/Components/overlays/OverlayConfirm.h"
#include "UI/Components/overlays/OverlayCrop.h"
#include "UI/Components/overlays/OverlayHud.h"
#include "UI/Components/overlays/OverlayPrompt.h"
#include "UI/Components/overlays/SheetActionModel.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class Delays;

class Overlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the navigation state")
    Q_PROPERTY(OverlayActions actions READ actions NOTIFY actionsChanged)
    Q_PROPERTY(SheetActionModel *actionItems READ actionItems CONSTANT)
    Q_PROPERTY(OverlayConfirm confirm READ confirm NOTIFY confirmChanged)
    Q_PROPERTY(OverlayPrompt prompt READ prompt NOTIFY promptChanged)
    Q_PROPERTY(OverlayHud hud READ hud NOTIFY hudChanged)
    Q_PROPERTY(OverlayAddToPlaylist addToPlaylist READ addToPlaylist NOTIFY addToPlaylistChanged)
    Q_PROPERTY(bool photoShown READ photoShown WRITE setPhotoShown NOTIFY photoShownChanged)
    Q_PROPERTY(OverlayCrop crop READ crop NOTIFY cropChanged)
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    // A sheet or alert waits to follow the one just cleared: keys typed meanwhile are meant for it.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    static constexpr int shortHoldMs = 1400;
    static constexpr int longHoldMs = 2800;
    static constexpr int shortTextMax = 40;  // user-perceived characters
    static constexpr int toastTextMax = 300; // UTF-16 units: outside text in a toast is cut to this
    static constexpr int replaceDelayMs = 450;

    explicit Overlays(Delays &delays, QObject *parent = nullptr);

    // Requests.
    void hud(const QString &text, const QString &icon);
    void actions(const QString &title, QList<SheetAction> items);
    void confirm(const QString &title, const std::optional<QString> &message, const QString &button, bool destructive,
                 std::function<void()> run);
    void prompt(const QString &title, const std::optional<QString> &message, const QString &initial,
                const QString &button, const QString &placeholder, std::function<void(const QString &)> run);
    void addToPlaylist(QList<Track> tracks, const QString &title, const std::optional<QString> &skip);
    void pickPhoto(std::function<void(const QByteArray &)> run);
    // From QML: a toast.
    Q_INVOKABLE void toast(const QString &text, const QString &icon) { hud(text, icon); }

    OverlayActions actions() const { return actions_; }
    SheetActionModel *actionItems() { return &actionItems_; }
    OverlayConfirm confirm() const { return confirm_; }
    OverlayPrompt prompt() const { return prompt_; }
    OverlayHud hud() const { return hud_; }
    OverlayAddToPlaylist addToPlaylist() const { return addToPlaylist_; }
    bool hasPhotoPick() const { return bool(photoPick_); }
    bool photoShown() const { return photoShown_; }
    OverlayCrop crop() const { return crop_; }
    int level() const { return level_; }
    bool pending() const { return waiting_ > 0; }
    void setLevel(int level);
    void setPhotoShown(bool shown);

    // The hosts' bindings: a dismissed sheet, alert or cover clears its request.
    Q_INVOKABLE void dismissActions();
    Q_INVOKABLE void dismissConfirm();
    Q_INVOKABLE void dismissPrompt();
    Q_INVOKABLE void dismissAddToPlaylist();
    // An action sheet entry tapped: runs it, then the sheet goes.
    Q_INVOKABLE void chooseAction(int row);
    // The confirming button: runs the request, then the alert goes.
    Q_INVOKABLE void acceptConfirm();
    // The accepting button: the text trimmed of whitespace and line breaks goes to the request unless
    // empty; the alert goes either way.
    Q_INVOKABLE void acceptPrompt(const QString &text);
    // Whether the accepting button is enabled: the text trimmed of spaces and tabs is not empty.
    Q_INVOKABLE static bool promptAcceptable(const QString &text);
    // The picker's choice: loads the photo off the GUI thread, then shows the cropper, or a toast
    // when it cannot be read. Nothing happens when no photo is wanted.
    Q_INVOKABLE void photoChosen(const QUrl &url);
    // The cropper finished with the square JPEG, or was cancelled: the request goes first.
    void cropFinished(const std::optional<QByteArray> &jpeg);
    Q_INVOKABLE void cropDone(const QByteArray &jpeg) { cropFinished(jpeg); }
    Q_INVOKABLE void cropCancelled() { cropFinished(std::nullopt); }
    // Sets the crop request directly (the photo flow does; so may a host).
    void setCrop(const OverlayCrop &crop);

    // The photo picker's filter: every image format this build reads.
    Q_INVOKABLE static QString imageFilter();
    // Where the photo picker opens: the listener's pictures, else their home (not the working folder).
    Q_INVOKABLE static QUrl photoFolder();
    // User-perceived characters (grapheme clusters).
    static int graphemes(const QString &text);
    static int holdMs(const QString &text);

signals:
    void actionsChanged();
    void confirmChanged();
    void promptChanged();
    void hudChanged();
    void addToPlaylistChanged();
    void photoShownChanged();
    void cropChanged();
    void levelChanged();
    void pendingChanged();

private:
    bool showing() const { return actions_.active() || confirm_.active() || prompt_.active(); }
    // One sheet or alert at a time: one still up is cleared, and the new one follows 450 ms later.
    void present(std::function<void()> set);
    void clearHud();

    Delays &delays_;
    OverlayActions actions_;
    SheetActionModel actionItems_;
    OverlayConfirm confirm_;
    OverlayPrompt prompt_;
    OverlayHud hud_;
    OverlayAddToPlaylist addToPlaylist_;
    std::function<void(const QByteArray &)> photoPick_;
    bool photoShown_ = false;
    OverlayCrop crop_;
    int level_ = 0;
    int waiting_ = 0; // presentations due after the replace delay
    quint64 hudGen_ = 0;
};
