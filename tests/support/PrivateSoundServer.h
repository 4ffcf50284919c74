#pragma once
// A PulseAudio server of the test's own, on a private socket, with null sinks standing in for devices;
// nothing else on the machine sees it. Test thread.
#include "support/TestUtil.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

class PrivateSoundServer {
public:
    // Starts the server with one null sink per (name, description); check running() after.
    explicit PrivateSoundServer(const QList<QPair<QString, QString>> &sinks) {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            return;
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        args_ = {"-n",
                 "--daemonize=no",
                 "--exit-idle-time=-1",
                 "--use-pid-file=no",
                 "--disable-shm=yes",
                 "--log-target=stderr",
                 "--log-level=error",
                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket()};
        for (const auto &s : sinks)
            args_ << "--load=module-null-sink sink_name=" + s.first + " sink_properties=\"device.description='" +
                         s.second + "'\"";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("PULSE_RUNTIME_PATH", dir_.filePath("pulse"));
        // Off the session bus: parallel test servers would otherwise fight over its one PulseAudio name.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quavora-no-bus");
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server dies with the test process, even when that one is killed or aborts.
        server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        start();
    }
    ~PrivateSoundServer() { stop(); }

    // Ends the server and starts it again on the same socket with the same sinks (a sound-server restart).
    bool restart() {
        stop();
        start();
        return running_;
    }

    bool running() const { return running_; }
    qint64 pid() const { return server_.processId(); }
    QString socket() const { return dir_.filePath("native"); }
    QByteArray address() const { return ("unix:" + socket()).toUtf8(); }

    // Runs pactl against this server; true when it succeeded.
    bool pactl(const QStringList &args) const {
        QProcess p;
        p.start("pactl", QStringList{"-s", QString::fromUtf8(address())} + args);
        return p.waitForFinished(testutil::kHangMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // What pactl prints, or empty when it failed.
    QString pactlOutput(const QStringList &args) const {
        QProcess p;
        p.start("pactl", QStringList{"-s", QString::fromUtf8(address())} + args);
        if (!p.waitForFinished(testutil::kHangMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    void start() {
        QFile::remove(socket()); // a killed server leaves its socket behind
        server_.start("pulseaudio", args_);
        running_ =
            server_.waitForStarted(testutil::kHangMs) &&
            testutil::spinUntil([&] { return QFile::exists(socket()) || server_.state() != QProcess::Running; }) &&
            server_.state() == QProcess::Running;
    }
    void stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(3000))
                server_.kill();
            server_.waitForFinished(1000);
        }
        running_ = false;
    }

    QStringList args_;
    QTemporaryDir dir_;
    QProcess server_;
    bool running_ = false;
};
