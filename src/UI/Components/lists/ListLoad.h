#pragma once
// The loading state of a whole-list library screen: loading at first, then the list or the failure.
// A run starts each time the screen comes on and whenever its key (the libraries, the sort, the
// retry count) changes; only the newest run writes, and a failure while a list is shown keeps that list
// without a word. GUI thread.
#include "UI/Components/lists/KeyedLoad.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class ListLoad : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by its list")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    enum State { Loading, Ok, Failed };
    Q_ENUM(State)

    // `key` gives the key now; `request` starts a run through run().
    ListLoad(std::function<QString()> key, std::function<void()> request, QObject *parent = nullptr);

    State state() const { return state_; }
    QString error() const { return error_; }
    int reloads() const { return reload_; }
    quint64 generation() const { return load_.generation(); }
    // Whether a run is under way.
    bool running() const { return load_.running(); }

    // The screen came on.
    Q_INVOKABLE void start();
    // The error row's retry.
    Q_INVOKABLE void retry();
    // Something the key is made of may have changed: a new run when it did.
    void recheck();

    // `land(list)` runs when the answer lands; the state turns Ok after it.
    template <typename T, typename Land>
    void run(QCoro::Task<T> task, Land land) {
        load_.run(
            this, std::move(task),
            [this, land = std::move(land)](T value) mutable {
                land(std::move(value));
                setState(Ok, QString());
            },
            [this](const QString &message) {
                if (state_ != Ok)
                    setState(Failed, message);
            });
    }
    // As above; `settled()` runs after the answer or the failure of this run has been applied (not
    // when a newer run or the owner's end dropped it).
    template <typename T, typename Land, typename Settled>
    void run(QCoro::Task<T> task, Land land, Settled settled) {
        load_.run(
            this, std::move(task),
            [this, land = std::move(land), settled](T value) mutable {
                land(std::move(value));
                setState(Ok, QString());
                settled();
            },
            [this, settled](const QString &message) mutable {
                if (state_ != Ok)
                    setState(Failed, message);
                settled();
            });
    }

signals:
    void stateChanged();

private:
    QString fullKey() const;
    void setState(State state, const QString &error);

    std::function<QString()> key_;
    std::function<void()> request_;
    KeyedLoad load_;
    QString last_;
    int reload_ = 0;
    bool started_ = false;
    State state_ = Loading;
    QString error_;
};
