#pragma once
// The loading of a library screen: each run gets a generation, and only the newest run writes. A run
// that a key change superseded still finishes (a request cannot be called back), but its answer and its
// failure are dropped, as is anything arriving after the owner is gone. The owner holds the KeyedLoad
// as a member. GUI thread.
#include "Core/AppError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <utility>

class KeyedLoad {
public:
    quint64 generation() const { return gen_; }
    // Whether a run of the current generation is under way.
    bool running() const { return running_; }
    // Supersedes every run under way without starting one.
    void supersede() {
        ++gen_;
        running_ = false;
    }

    // Starts a run over `task` (already started), superseding every earlier one. `ok(value)` or
    // `fail(message)` is called only if no newer run started and `owner` still lives.
    template <typename T, typename Ok, typename Fail>
    void run(QObject *owner, QCoro::Task<T> task, Ok ok, Fail fail) {
        supersede();
        running_ = true;
        drive(QPointer<QObject>(owner), this, gen_, std::move(task), std::move(ok), std::move(fail));
    }

private:
    template <typename T, typename Ok, typename Fail>
    static QCoro::Task<> drive(QPointer<QObject> owner, KeyedLoad *self, quint64 gen, QCoro::Task<T> task, Ok ok,
                               Fail fail) {
        // Caught inside: a detached task loses its exception. `self` lives as long as `owner`.
        QString failure;
        try {
            T value = co_await std::move(task);
            if (!owner || self->gen_ != gen)
                co_return;
            self->running_ = false;
            ok(std::move(value));
            co_return;
        } catch (const AppError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!owner || self->gen_ != gen)
            co_return;
        self->running_ = false;
        fail(failure);
    }

    quint64 gen_ = 0;
    bool running_ = false;
};
