#pragma once
// One call run on several servers at once, the answers joined in server order. Runs on the awaiting
// thread (the clients' requests go through Http, which lives on the GUI thread).
#include "Core/NotSignedIn.h"
#include "Plex/ServerSet.h"

#include <QList>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace FanOut {

template <typename T>
using Call = std::function<QCoro::Task<QList<T>>(ServerSet::Source)>;

namespace detail {

template <typename T>
struct State {
    explicit State(qsizetype n) : answers(size_t(n)) {}
    std::vector<std::optional<QList<T>>> answers;
    std::exception_ptr lastError;
};

template <typename T>
QCoro::Task<> child(Call<T> call, ServerSet::Source source, size_t slot, std::shared_ptr<State<T>> state) {
    // Children run on the caller's thread: the slots and the last error need no lock.
    try {
        state->answers[slot] = co_await call(std::move(source));
    } catch (...) {
        state->lastError = std::current_exception();
    }
}

} // namespace detail

// Runs `call` on every source at once and joins the lists in source order. A failing source is
// skipped; only when all fail does the last failure to arrive fail the whole; no source at all fails
// with NotSignedIn. `call` is held by reference until the pool ends.
template <typename T>
QCoro::Task<QList<T>> pool(QList<ServerSet::Source> list, const Call<T> &call) {
    if (list.isEmpty())
        throw NotSignedIn();
    if (list.size() == 1)
        co_return co_await call(list.front());
    auto state = std::make_shared<detail::State<T>>(list.size());
    // Tasks start at once: every child is under way before the first is awaited.
    std::vector<QCoro::Task<>> children;
    children.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        children.push_back(detail::child<T>(call, list[i], size_t(i), state));
    for (auto &c : children)
        co_await std::move(c);
    QList<T> joined;
    bool answered = false;
    for (auto &slot : state->answers) {
        if (!slot)
            continue;
        answered = true;
        joined.append(std::move(*slot));
    }
    if (!answered)
        std::rethrow_exception(state->lastError);
    co_return joined;
}

// The records of one source, tagged with its id.
template <typename T>
QCoro::Task<QList<T>> tagged(ServerSet::Source source, QCoro::Task<QList<T>> answer) {
    QList<T> list = co_await std::move(answer);
    const QString id = source->server().id;
    if (!id.isEmpty())
        for (T &item : list)
            item = item.tagged(id);
    co_return list;
}

} // namespace FanOut
