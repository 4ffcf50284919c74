#pragma once
// The sound server's outputs (PulseAudio, or PipeWire through its PulseAudio protocol): the sinks, the
// default sink and their changes, which the media layer of Qt 6.4 neither reports nor refreshes on Linux;
// and whether the server's role policy holds this process's streams quiet.
// Callbacks run on the server's own thread; snapshots are read and `changed` arrives on the GUI thread.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class SoundServer : public QObject {
    Q_OBJECT
public:
    struct Sink {
        QByteArray name; // the sink name, which is also Qt's audio device id
        QString description;
        QByteArray port; // the active port ("analog-output-headphones"), empty when the sink has none
        QString portDescription;
        friend bool operator==(const Sink &, const Sink &) = default;
    };

    // Connects to `server` (empty: the session's own) without ever starting one, and waits up to
    // `waitMs` for the first list of sinks. A server that answered and went away is asked again every
    // 0.3 s until it answers.
    explicit SoundServer(const QByteArray &server = {}, int waitMs = 1000, QObject *parent = nullptr);
    ~SoundServer() override;

    // Whether the server answered (and still does); false while it is away.
    bool connected() const;
    QByteArray defaultSink() const;
    QList<Sink> sinks() const;
    // Asks the server to make `name` its default sink; the change comes back through `changed`. False when
    // the server does not answer or the request could not be sent.
    bool setDefaultSink(const QByteArray &name);
    // Whether the server holds this process's playback quiet: a call plays (a stream of the role "phone"
    // that is not corked), or the server asked our stream to hold still (a role policy's cork request) and
    // has not let it go yet. A mute is the listener's, not an interruption. Comes with `changed`.
    bool corked() const;
    // Our stream was asked to hold still, or let go (the stream tells, from the server's thread). Every
    // SoundServer of the process reports the change. Any thread.
    static void noteCorkRequest(bool on);

    // What every stream of this process tells the sound server about itself (the role "music", the
    // program's name and icon), so that its policies apply; a value the user set in the environment
    // stays. Call before the process's first audio stream.
    static void nameStreams();

signals:
    // The sinks or the default sink changed.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
