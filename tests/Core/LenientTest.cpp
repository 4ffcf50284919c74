#include "Core/LenientObject.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The object {"k": <json>}, or {} when json is empty (a missing key).
LenientObject objectWith(const char *json) {
    const QByteArray text = *json ? QByteArray("{\"k\":") + json + "}" : QByteArray("{}");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return LenientObject(doc.object());
}

struct BoolCase {
    const char *json;
    std::optional<bool> want;
};
struct StrCase {
    const char *json;
    std::optional<QString> want;
};
struct IntCase {
    const char *json;
    std::optional<qint64> want;
};
struct DoubleCase {
    const char *json;
    std::optional<double> want;
};

} // namespace

TEST(Lenient, BoolReadsBooleansWholeNumbersAndTwoTexts) {
    const BoolCase cases[] = {
        {"true", true},     {"false", false},     {"2", true},           {"-1", true},
        {"0", false},       {"1.0", true},        {"0.0", false},        {"\"1\"", true},
        {"\"true\"", true}, {"\"0\"", false},     {"\"TRUE\"", false},   {"\"True\"", false},
        {"\"yes\"", false}, {"\"\"", false},      {"0.5", std::nullopt}, {"null", std::nullopt},
        {"", std::nullopt}, {"{}", std::nullopt}, {"[1]", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(objectWith(c.json).boolean(u"k"), c.want);
    }
}

TEST(Lenient, StrReadsTextsAndNumbers) {
    const StrCase cases[] = {
        {"\"abc\"", QStringLiteral("abc")},
        {"\"\"", QString()},
        {"7", QStringLiteral("7")},
        {"-3", QStringLiteral("-3")},
        {"2.5", QStringLiteral("2.5")},
        {"7.0", QStringLiteral("7")},
        {"9223372036854775807", QStringLiteral("9223372036854775807")},
        {"1e20", QStringLiteral("1e+20")},
        {"0.1", QStringLiteral("0.1")},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(objectWith(c.json).str(u"k"), c.want);
    }
}

TEST(Lenient, Int64ReadsNumbersAndNumericTexts) {
    const IntCase cases[] = {
        {"42", 42},
        {"42.9", 42},
        {"-42.9", -42},
        {"-0.5", 0},
        {"\"42\"", 42},
        {"\"+42\"", 42},
        {"\"-0\"", 0},
        {"\"-42.9\"", -42},
        {"\"4.2e1\"", 42},
        {"\"12.9\"", 12},
        {"\"1e3\"", 1000},
        {"\"+.5\"", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"\"9223372036854775807\"", INT64_MAX},
        {"\"-9223372036854775808\"", INT64_MIN},
        // Beyond the range or not finite: absent instead of undefined behaviour.
        {"9223372036854775808", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"\"9223372036854775808\"", std::nullopt},
        {"\"1e19\"", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"\"inf\"", std::nullopt},
        {"\"-inf\"", std::nullopt},
        {"\" 42\"", std::nullopt},
        {"\"42 \"", std::nullopt},
        {"\"42abc\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"-\"", std::nullopt},
        {"\"+-4\"", std::nullopt},
        {"\"0x10\"", std::nullopt},
        {"\"٤٢\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"[42]", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(objectWith(c.json).int64(u"k"), c.want);
    }
}

TEST(Lenient, DoubleReadsNumbersAndNumericTexts) {
    const DoubleCase cases[] = {
        {"3", 3.0},
        {"3.25", 3.25},
        {"-1e-3", -0.001},
        {"9223372036854775807", 9223372036854775807.0},
        {"\"3.25\"", 3.25},
        {"\"-12.5\"", -12.5},
        {"\"+2\"", 2.0},
        {"\"1E2\"", 100.0},
        {"\"3,25\"", std::nullopt},
        {"\" 3\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(objectWith(c.json).real(u"k"), c.want);
    }
    const auto inf = objectWith("\"inf\"").real(u"k");
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(*inf));
}

namespace {
struct Named {
    QString name;
    static std::optional<Named> fromJson(const QJsonValue &v) {
        const auto o = LenientObject::open(v);
        if (!o)
            return std::nullopt;
        return Named{o->text(u"name")};
    }
    bool operator==(const Named &) const = default;
};
} // namespace

TEST(Lenient, ListKeepsTheElementsThatRead) {
    struct Case {
        const char *json;
        QList<Named> want;
    };
    const Case cases[] = {
        {"", {}},
        {"null", {}},
        {"{\"name\":\"a\"}", {}},
        {"\"text\"", {}},
        {"[]", {}},
        {"[{\"name\":\"a\"},5,null,{\"name\":\"b\"}]", {{"a"}, {"b"}}},
        {"[[{\"name\":\"nested\"}],\"x\",{\"name\":7},true]", {{"7"}}},
        {"[{}]", {{""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(objectWith(c.json).list<Named>(u"k"), c.want);
    }
}

TEST(Lenient, TextListsTakeOnlyStrings) {
    EXPECT_EQ(objectWith("[\"a\",1,null,\"b\",[\"c\"]]").list<QString>(u"k"), QStringList({"a", "b"}));
}

TEST(Lenient, OpeningAnythingButAnObjectFails) {
    for (const QJsonValue &v : {QJsonValue(QJsonArray()), QJsonValue(QStringLiteral("x")), QJsonValue(3),
                                QJsonValue(true), QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined)})
        EXPECT_FALSE(LenientObject::open(v));
    EXPECT_TRUE(LenientObject::open(QJsonObject()));
    // A record over a non-object reads as absent rather than failing its enclosing list.
    EXPECT_FALSE(Named::fromJson(QJsonValue(5)));
}

TEST(Lenient, KeysAreCaseSensitive) {
    const LenientObject o(QJsonDocument::fromJson(R"({"Size":"25"})").object());
    EXPECT_EQ(o.int64(u"Size"), 25);
    EXPECT_FALSE(o.int64(u"size"));
}
