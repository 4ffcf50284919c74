/*
 * Describes the application itself to the desktop, next to the player interface on the same
 * object. The answers are constants, so no change is ever announced for them; Raise is the one
 * call that reaches the service.
 */
#pragma once
// The org.mpris.MediaPlayer2 interface of the MPRIS service. GUI thread.
#include <QDBusAbstractAdaptor>
#include <QStringList>

class MprisService;

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService *service);

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool fullscreen() const { return false; }
    bool canSetFullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quavora"); }
    // MPRIS expects the desktop file's base name, without the ".desktop" suffix.
    QString desktopEntry() const { return QStringLiteral("quavora"); }
    // Empty to agree with the player interface, whose OpenUri does nothing.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit() {} // CanQuit is false: the desktop never asks

private:
    // Also the QObject parent, so it outlives this adaptor.
    MprisService *service_;
};
