#pragma once
// One query item for Url::with: a name and an optional value written as plain text. Any thread.
#include <QString>
#include <concepts>
#include <optional>
#include <type_traits>

class QueryItem {
public:
    QueryItem(QString name, std::nullopt_t) : name(std::move(name)) {}
    QueryItem(QString name, const QString &value) : name(std::move(name)), value(value) {}
    QueryItem(QString name, const char *value) : name(std::move(name)), value(QString::fromUtf8(value)) {}
    QueryItem(QString name, bool value)
        : name(std::move(name)), value(value ? QStringLiteral("true") : QStringLiteral("false")) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) QueryItem(QString name, T value)
        : name(std::move(name)), value(QString::number(value)) {}
    QueryItem(QString name, double value) : name(std::move(name)), value(text(value)) {}
    // An absent value drops the item.
    template <typename T>
    QueryItem(QString name, const std::optional<T> &value)
        : name(std::move(name)), value(value ? QueryItem(QString(), *value).value : std::nullopt) {}

    QString name;
    std::optional<QString> value;

    // Shortest text that reads back as the same number; whole numbers keep one decimal ("2.0").
    static QString text(double value);
};
