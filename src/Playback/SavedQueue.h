#pragma once
// The contents of "queue.json": the queue, its order before shuffling, the position, repeat mode, live
// mix and radio station. Any thread (a plain value).
#include "Playback/QueueItem.h"
#include "Playback/RepeatMode.h"
#include "Playback/Station.h"
#include "Playback/StemSetting.h"

#include <QByteArray>
#include <QList>
#include <optional>

struct SavedQueue {
    QList<QueueItem> items;
    std::optional<QList<QueueItem>> unshuffled; // present only while shuffle is on
    int index = -1;
    qint64 positionMs = 0;
    RepeatMode repeatMode = RepeatMode::Off;
    Mix mix;
    std::optional<Station> station;

    QJsonObject toJson() const;
    // Only a top level that is not an object fails; every key that is missing or does not read takes
    // its default on its own (one unreadable item empties "items"). `itemsLost`, when given, tells
    // whether "items" or "unshuffled" was there but did not read.
    static std::optional<SavedQueue> fromJson(const QJsonValue &v, bool *itemsLost = nullptr);
    static std::optional<SavedQueue> decode(const QByteArray &json, bool *itemsLost = nullptr);

    bool operator==(const SavedQueue &) const = default;
};
