#include "UI/Components/lists/ListLoad.h"

ListLoad::ListLoad(std::function<QString()> key, std::function<void()> request, QObject *parent)
    : QObject(parent), key_(std::move(key)), request_(std::move(request)) {}

QString ListLoad::fullKey() const { return key_() + QLatin1Char('|') + QString::number(reload_); }

void ListLoad::start() {
    // Shown again while the same run is under way: its answer serves.
    if (started_ && load_.running() && fullKey() == last_)
        return;
    started_ = true;
    last_ = fullKey();
    request_();
}

void ListLoad::retry() {
    ++reload_;
    recheck();
}

void ListLoad::recheck() {
    const QString key = fullKey();
    if (key == last_)
        return;
    last_ = key;
    // Before the screen first comes on there is nothing to restart.
    if (started_)
        request_();
}

void ListLoad::setState(State state, const QString &error) {
    if (state == state_ && error == error_)
        return;
    state_ = state;
    error_ = error;
    emit stateChanged();
}
