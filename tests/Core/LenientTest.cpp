/*
 * Pins how loosely typed JSON is read: which forms of a value count as a boolean, text, integer or
 * double, which read as absent, and how a list drops the elements it can't use. The reader tests
 * put a JSON snippet under the key "k" and compare the result with an expected optional. The later
 * tests compare two routes to one answer: a field table against key-by-key reads, and an array
 * read in slices against the whole text parsed by QJsonDocument. Named is the small record that
 * the list, table and slice tests share, compared by value.
 */
#include "Core/JsonSlices.h"
#include "Core/LenientObject.h"
#include "Core/LenientTake.h"

#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The object {"k": <json>}, or {} when json is empty (a missing key).
LenientObject objectWith(const char *json) {
    // The snippet is pasted in as raw JSON, so a text case brings its own quotes: 42 becomes
    // {"k":42} and "42" becomes {"k":"42"}. An empty C string drops the key, while a JSON empty
    // text is the two quotes.
    const QByteArray text = *json ? QByteArray("{\"k\":") + json + "}" : QByteArray("{}");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A snippet that doesn't parse would leave an empty object, which reads like a missing key, so
    // a typo in a table could pass as an absent case without this check.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return LenientObject(doc.object());
}

// An absent want means the value can't be read as a boolean, which is a different answer from
// false.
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

// Whole numbers are true unless zero. Of the texts here, 1 and lower-case true are true and the
// others are false, not absent. 0.5 isn't whole and 1e300 is beyond 64 bits, so both are absent.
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

// A whole number in the 64-bit range gives plain digits, so 7.0 reads as 7 and the largest qint64
// keeps its last digit, which a double would round away. 1e20 is past that range and comes out in
// exponent form. A null and an empty QString compare equal, so the empty text case accepts either.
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

// Fractions are cut towards zero: -42.9 gives -42 and -0.5 gives 0. Texts follow the same rule,
// but a text of plain digits must not pass through a double: 9223372036854775807 would round up to
// 2^63 and fall out of range. Spaces, trailing letters, hex and non-ASCII digits make the text
// absent rather than partly read.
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

// A decimal comma makes the whole text absent instead of reading as 3. The largest qint64 is
// expected as the nearest double, which is 2^63, so its last digits are lost here, unlike in
// int64.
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
    // The text inf reads as a real infinity, though int64 refuses it, so code that takes a real
    // from a text can't count on a finite value.
    const auto inf = objectWith("\"inf\"").real(u"k");
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(*inf));
}

namespace {
// Reading fails just for a value that isn't an object, and that failure is what makes a list skip
// an element. An object without a name still gives a record, with an empty name.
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

// Anything but an array gives an empty list, even a single object that would read on its own. Kept
// elements stay in order. An inner array is skipped, not flattened: of
// [[{"name":"nested"}],"x",{"name":7},true] just the third element survives, with its number read
// as the text 7.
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
        const LenientObject o = objectWith(c.json);
        EXPECT_EQ(o.list<Named>(u"k"), c.want);
        // Taken apart, the same elements; the object that still holds the array keeps it whole.
        EXPECT_EQ(lenient::takeList<Named>(o.value(u"k")), c.want);
        // Read again after the take: had takeList moved elements out of data it shares with o,
        // this list would come back short.
        EXPECT_EQ(o.list<Named>(u"k"), c.want);
    }
}

TEST(Lenient, TextListsTakeOnlyStrings) {
    // Stricter than str, which would turn the number 1 into text; here it is skipped.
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

namespace {

// Every kind of field a table reads, with defaults that are not the readers' own.
struct Wide {
    // A present key that can't be read must replace its default: null gives an empty text, a whole
    // of 0 and absent optionals. A missing key must leave the default alone. These values keep the
    // two outcomes apart.
    QString text = QStringLiteral("default");
    std::optional<QString> str = QStringLiteral("default");
    qint64 whole = -1;
    std::optional<qint64> maybeWhole = -1;
    std::optional<bool> flag = true;
    std::optional<double> real = -1.5;
    QList<Named> named;
    bool operator==(const Wide &) const = default;
};

Wide readByTable(const QJsonObject &o) {
    // Built on the first call and shared by later ones; the record to fill is passed to each read.
    static const LenientFields<Wide> fields{
        {u"k", &Wide::text}, {u"s", &Wide::str},  {u"w", &Wide::whole}, {u"m", &Wide::maybeWhole},
        {u"b", &Wide::flag}, {u"r", &Wide::real}, {u"n", &Wide::named},
    };
    Wide w;
    fields.read(o, w);
    return w;
}

// What the key-by-key reading gives for the same object, where a present key is read.
Wide readByKey(const LenientObject &o) {
    Wide w;
    // Without the check for the key, a missing one would replace the default with the reader's
    // empty answer.
    if (o.object().contains(u"k"))
        w.text = o.text(u"k");
    if (o.object().contains(u"s"))
        w.str = o.str(u"s");
    // A plain qint64 has no absent state, so an unreadable value becomes 0: 1e300 gives 0 here but
    // an absent maybeWhole.
    if (o.object().contains(u"w"))
        w.whole = o.int64(u"w").value_or(0);
    if (o.object().contains(u"m"))
        w.maybeWhole = o.int64(u"m");
    if (o.object().contains(u"b"))
        w.flag = o.boolean(u"b");
    if (o.object().contains(u"r"))
        w.real = o.real(u"r");
    if (o.object().contains(u"n"))
        w.named = o.list<Named>(u"n");
    return w;
}

} // namespace

TEST(Lenient, AFieldTableReadsEveryFormAsTheKeysDo) {
    // Each value sits under every key at once: each field reads it in its own way.
    const char *values[] = {"\"text\"",  "\"25\"",
                            "\"2.9e1\"", "\"true\"",
                            "\"1\"",     "\"\"",
                            "25",        "-3.7",
                            "1e300",     "0",
                            "true",      "false",
                            "null",      "[]",
                            "{}",        "[{\"name\":\"a\"},5]",
                            "\"Åsa\"",   "9223372036854775807"};
    for (const char *v : values) {
        SCOPED_TRACE(v);
        QByteArray json = "{";
        // The size is 1 while json holds just the opening brace, so the first key gets no comma.
        // For 25 the text starts {"k":25,"s":25.
        for (const char *key : {"k", "s", "w", "m", "b", "r", "n"})
            json += QByteArray(json.size() > 1 ? "," : "") + '"' + key + "\":" + v;
        // Neither extra key is in the table. K differs from k by case alone, so a table that
        // ignored case would overwrite text with it.
        json += ",\"K\":\"other case\",\"unknown\":1}";
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        // A body that failed to parse would be an empty object, and both readers would then agree
        // on the untouched defaults.
        ASSERT_FALSE(o.isEmpty());
        EXPECT_EQ(readByTable(o), readByKey(LenientObject(o)));
    }
    // Absent keys keep the record's defaults.
    EXPECT_EQ(readByTable(QJsonObject()), Wide());
}

namespace {

// An absent optional of this means the text as a whole could not be read; a text that reads but
// holds no list has empty items.
struct Read {
    QList<Named> items;
    QJsonValue rest;
    bool operator==(const Read &) const = default;
};

// What reading the text whole with QJsonDocument gives: the answer's list under "k" (or its top-level
// array) and what is around it.
std::optional<Read> readWhole(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // For a top-level array nothing is left around the list, which is written as an empty array.
    // The sliced reading must leave the same value in rest, since the comparison covers it.
    if (doc.isArray())
        return Read{lenient::list<Named>(doc.array()), QJsonArray()};
    if (!doc.isObject())
        return std::nullopt;
    QJsonObject o = doc.object();
    // Taking k removes it from o, so o is then exactly what surrounds the list. {"k":5,"v":1}
    // gives no items and a rest of {"v":1}.
    const QJsonValue list = o.take(u"k");
    return Read{lenient::list<Named>(list), o};
}

std::optional<Read> readInSlices(const QByteArray &body) {
    Read out;
    // rest is filled through the reference. On failure out is dropped along with whatever rest
    // received, so two failed readings compare equal.
    std::optional<QList<Named>> items = lenient::takeAnswer<Named>(body, QLatin1String("k"), out.rest);
    if (!items)
        return std::nullopt;
    out.items = std::move(*items);
    return out;
}

// `count` elements {"name":"<i>"}, every `badEvery`-th one a number instead (0: none).
QByteArray elements(int count, int badEvery = 0) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        // With badEvery 7, elements 6, 13, 20 and so on are bare numbers. Testing badEvery first
        // keeps 0 from reaching the modulo, which would divide by zero.
        out += badEvery && i % badEvery == badEvery - 1 ? QByteArray::number(i)
                                                        : R"({"name":")" + QByteArray::number(i) + R"("})";
    }
    return out;
}

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

} // namespace

// No results are written down here: the whole parse decides, for broken texts as well. A text with
// a fault after good elements must give nothing, not the elements before the fault.
TEST(JsonSlices, AnswersReadAsTheirWholeText) {
    const QByteArray many = elements(20000, 7); // several slices, a bad element in each
    const char *const bodies[] = {
        R"({"k":[{"name":"a"},5,null,"x",[{"name":"nested"}],{"name":"b"}],"total":9})",
        R"([{"name":"a"},{"name":7},true,{}])",
        "\xEF\xBB\xBF {\n\t\"k\" : [ {\"name\" : \"a\"} ,\r\n{\"name\":\"b\"} ] , \"v\" : 1 }  ",
        R"({"k":[]})",
        R"([])",
        R"({"k":[{"name":"a],}{[\"\\"},{"name":"\u0062"}]})", // brackets, quotes and escapes in strings
        R"({"before":{"k":[{"name":"inner"}]},"k":[{"name":"outer"}],"after":[1,{"k":2}]})",
        R"({"\u006b":[{"name":"escaped key"}]})",
        R"({"k":[{"name":"first"}],"k":[{"name":"last"}]})", // QJsonDocument keeps the last
        R"({"k":5,"v":1})",
        R"({"v":1})",
        R"({})",
        R"({"k":[{"name":"a"},]})",
        R"({"k":[,{"name":"a"}]})",
        R"({"k":[{"name":"a"} {"name":"b"}]})",
        R"({"k":[{"name":"a"}],})",
        R"({"k":[{"name":"a"}]} x)",
        R"({"k":[{"name":"a}]})",
        R"({"k":[{"name":"a"}],"v":})",
        R"({"k":[{"name":"a"]}]})",
        R"({"k":[tru]})",
        R"({"k":[01]})",
        "{\"k\":[{\"name\":\"a\x01\"}]}",
        R"("text")",
        R"(5)",
        "",
        "   ",
    };
    std::vector<QByteArray> cases(std::begin(bodies), std::end(bodies));
    cases.push_back("{\"k\":[" + many + "],\"v\":2}");
    cases.push_back("[" + many + "]");
    cases.push_back("{\"k\":[" + many + ",{\"name\":\"broken}]}");
    // The fault sits between two long runs, so good elements lie on both sides of it and must
    // still be refused.
    cases.push_back("{\"k\":[" + many + ",{\"name\" 1}," + many + "]}");
    // Around QJsonDocument's nesting limit, the answer's depth counts as it would in the whole text.
    for (int depth = 1018; depth <= 1030; ++depth) {
        // The object form puts two levels around the nested array and the bare array one, so the
        // two forms reach a given limit one depth apart.
        cases.push_back("{\"k\":[" + many + "," + nested(depth) + "]}");
        cases.push_back("[" + many + "," + nested(depth) + "]");
    }
    for (const QByteArray &body : cases) {
        SCOPED_TRACE(body.left(120).toStdString());
        EXPECT_EQ(readInSlices(body), readWhole(body));
    }
}

// Not being cut doesn't mean the text is invalid: a missing k, a k that isn't an array and a
// repeated k are valid JSON too. The first case counts 3 because commas inside an inner array or a
// string don't separate elements.
TEST(JsonSlices, CutsOnlyWhatItCanFollow) {
    struct Case {
        QByteArray body;
        std::optional<qsizetype> count; // absent: not cut, read whole
    };
    const Case cases[] = {
        {R"({"k":[1,{"a":[2,3]},"4,5"],"v":[6]})", 3},
        {R"( [ 1 , 2 ] )", 2},
        {R"({"v":1,"k":[]})", 0},
        {"[" + elements(50000) + "]", 50000},
        {R"({"v":1})", std::nullopt},
        {R"({"k":{"a":1}})", std::nullopt},
        {R"({"k\u0000":[1]})", std::nullopt},
        {R"({"k":[1],"k":[2]})", std::nullopt},
        {R"({"k":[1,]})", std::nullopt},
        {R"({"k":[1])", std::nullopt},
        {R"({"k":["1]})", std::nullopt},
        {R"([1] [2])", std::nullopt},
        {R"("k")", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.left(80).toStdString());
        const std::optional<JsonSlices> cut = JsonSlices::cut(c.body, QLatin1String("k"));
        // Stops the test on a mismatch, so once cut holds a value, count does too and can be
        // dereferenced below.
        ASSERT_EQ(cut.has_value(), c.count.has_value());
        if (!cut)
            continue;
        EXPECT_EQ(cut->count(), *c.count);
        // count is a single total, while each slice is parsed by itself. Adding up their sizes
        // shows that no element is lost or read twice where one slice ends and the next begins.
        qsizetype sliced = 0;
        for (qsizetype i = 0; i < cut->slices(); ++i)
            sliced += cut->slice(i).value().size();
        EXPECT_EQ(sliced, *c.count);
    }
    // A long array is parsed a slice at a time.
    const auto longCut = JsonSlices::cut("[" + elements(50000) + "]", QLatin1String("k"));
    // A lower bound, not an exact number: the text is about 840 KB and must fall into at least
    // four slices.
    EXPECT_GT(longCut->slices(), 3);
}
