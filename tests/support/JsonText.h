#pragma once
// JSON written inline in tests, read into values and records. Test thread.
#include <QJsonDocument>
#include <QJsonValue>
#include <gtest/gtest.h>

namespace testutil {

// The object or array that `text` holds; a parse failure fails the test.
inline QJsonValue json(const char *text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// A record read with T::fromJson; a failed read fails the test and gives a default record.
template <typename T>
T record(const char *text) {
    const auto r = T::fromJson(json(text));
    EXPECT_TRUE(r) << text;
    return r.value_or(T());
}

} // namespace testutil
