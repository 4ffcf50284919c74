#pragma once
// The pages of the now-playing deck. Any thread.
#include <QObject>
#include <QString>
#include <optional>

class DeckPage {
    Q_GADGET
public:
    // Raw value = case name.
    enum Value { Stems, Lyrics, Queue, Eq };
    Q_ENUM(Value)
    static QString rawValue(Value page);
    static std::optional<Value> fromRawValue(const QString &text);
};
