/*
 * Maps the D-Bus player interface onto MprisService: properties are read through it and slots
 * become its signals. The adaptor holds no playback state, so its answers are as fresh as the last
 * publish(), except the position, which is asked for on each read.
 */
#pragma once
// The org.mpris.MediaPlayer2.Player interface of the MPRIS service. GUI thread.
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class MprisService;

// Property, slot and signal names are the D-Bus member names, hence their capitals; renaming one
// changes what the desktop can call. MprisService::properties() spells the announced ones again as
// strings, so the two must agree.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // The service becomes the QObject parent, which is how Qt finds the adaptor when the object is
    // exported, and which deletes it.
    explicit MprisPlayerAdaptor(MprisService *service);

    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString &value);
    double rate() const;
    void setRate(double) {} // the speed is the player's own; not a remote command
    bool shuffle() const;
    void setShuffle(bool value);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double value);
    qlonglong position() const;
    double minimumRate() const;
    double maximumRate() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Constant, so it is not among the properties that publish() compares.
    bool canPlay() const { return true; }
    bool canPause() const { return true; }
    bool canSeek() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) {} // no schemes are offered

signals:
    // Emitted by MprisService::publish(), in microseconds; Qt relays it to the bus.
    void Seeked(qlonglong position);

private:
    // Not owned: the service is the parent and outlives the adaptor.
    MprisService *service_;
};
