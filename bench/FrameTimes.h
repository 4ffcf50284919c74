#pragma once
// Benchmarks that draw: the process they run in, frame times of a window (afterAnimating to
// frameSwapped) collected while this lives, and a named item found by walking the item tree. GUI thread.
#include "BenchMain.h"
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <vector>

// Offscreen on the software scene graph, in a throw-away home with an in-memory keychain, in the
// program's style. Made first thing in main; `basicLoop` draws every frame on the GUI thread.
class DrawingBench {
public:
    DrawingBench(int &argc, char **argv, bool basicLoop = false)
        : ready_(prepare(home_, secrets_, basicLoop)), app_(argc, argv) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    QString home() const { return home_.path(); }

private:
    static bool prepare(const QTemporaryDir &home, MemorySecretStore &secrets, bool basicLoop) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        if (basicLoop)
            qputenv("QSG_RENDER_LOOP", "basic");
        qputenv("QUAVORA_HOME", home.path().toUtf8());
        SecretStore::setStandard(&secrets);
        return true;
    }

    QTemporaryDir home_;
    MemorySecretStore secrets_;
    bool ready_;
    QGuiApplication app_;
};

class FrameTimes {
public:
    explicit FrameTimes(QQuickWindow &window) {
        a_ = QObject::connect(
            &window, &QQuickWindow::afterAnimating, &window,
            [this] {
                stamp_.start();
                pending_ = true;
            },
            Qt::DirectConnection);
        b_ = QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                if (pending_)
                    ms_.push_back(double(stamp_.nsecsElapsed()) / 1e6);
                pending_ = false;
            },
            Qt::DirectConnection);
    }
    ~FrameTimes() {
        QObject::disconnect(a_);
        QObject::disconnect(b_);
    }
    int frames() const { return int(ms_.size()); }
    double mean() const {
        double t = 0;
        for (double v : ms_)
            t += v;
        return ms_.empty() ? 0 : t / ms_.size();
    }
    double p99() const { return ms_.empty() ? 0 : percentile(ms_, 0.99); }

    // Repeater and list rows are visual children, not QObject children.
    static QQuickItem *findItem(QQuickItem *from, const QString &name) {
        if (!from)
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

private:
    QMetaObject::Connection a_, b_;
    QElapsedTimer stamp_;
    bool pending_ = false;
    std::vector<double> ms_;
};
