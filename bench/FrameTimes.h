#pragma once
// Benchmarks that draw: frame times of a window (afterAnimating to frameSwapped) collected while this
// lives, and a named item found by walking the item tree. GUI thread.
#include "BenchMain.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <vector>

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
