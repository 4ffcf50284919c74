/*
 * Scans JSON text once to find where the elements of one array begin and end, then parses that
 * array piece by piece. cut() comes first: it walks the top level and hands the wanted array to
 * walkArray(), which records byte ranges into body_. rest() and slice() build small texts from
 * those ranges and give them to QJsonDocument, so a malformed value can pass the cut and show up
 * only there.
 */
#include "Core/JsonSlices.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(const QByteArray &b, qsizetype &pos) {
    while (pos < b.size() && isSpace(b[pos]))
        ++pos;
}

// Past the string whose opening quote is at `pos`; false when it never ends.
bool skipString(const QByteArray &b, qsizetype &pos) {
    const char *d = b.constData();
    for (qsizetype i = pos + 1; i < b.size(); ++i) {
        // The byte after a backslash is passed over unseen, so an escaped quote does not end the
        // string.
        if (d[i] == '\\') {
            ++i;
        } else if (d[i] == '"') {
            pos = i + 1;
            return true;
        }
    }
    return false;
}

// Past the value that starts at `pos`; false when there is none or it never ends. Brackets are counted,
// not matched: QJsonDocument judges the text.
bool skipValue(const QByteArray &b, qsizetype &pos) {
    const char *d = b.constData();
    const qsizetype n = b.size();
    if (pos >= n)
        return false;
    if (d[pos] == '"')
        return skipString(b, pos);
    if (d[pos] == '{' || d[pos] == '[') {
        qsizetype depth = 0;
        for (qsizetype i = pos; i < n; ++i) {
            if (d[i] == '"') {
                if (!skipString(b, i))
                    return false;
                // skipString left i just past the closing quote, and the loop adds one more. In
                // ["a"] it goes from 4 back to 3, so the next turn sees the bracket at 4.
                --i;
            } else if (d[i] == '{' || d[i] == '[') {
                ++depth;
            } else if ((d[i] == '}' || d[i] == ']') && --depth == 0) {
                pos = i + 1;
                return true;
            }
        }
        return false;
    }
    // A number or a literal runs to the next delimiter.
    qsizetype i = pos;
    while (i < n && !isSpace(d[i]) && d[i] != ',' && d[i] != ']' && d[i] != '}')
        ++i;
    // A delimiter where a value should start, as after the comma in [1,], means there is no value.
    if (i == pos)
        return false;
    pos = i;
    return true;
}

// False at the end of the text, so callers need no bounds check.
bool at(const QByteArray &b, qsizetype pos, char c) { return pos < b.size() && b[pos] == c; }

} // namespace

// Needs pos on the opening bracket and leaves it just past the closing one. On false the members
// are half filled, and cut() drops the instance.
bool JsonSlices::walkArray(qsizetype &pos) {
    open_ = pos++;
    skipSpace(body_, pos);
    if (at(body_, pos, ']')) {
        close_ = pos++;
        return true;
    }
    Slice s{pos, pos, 0};
    for (;;) {
        if (!skipValue(body_, pos))
            return false;
        ++count_;
        ++s.count;
        s.to = pos;
        skipSpace(body_, pos);
        if (at(body_, pos, ']')) {
            slices_.push_back(s);
            close_ = pos++;
            return true;
        }
        if (!at(body_, pos, ','))
            return false;
        ++pos;
        skipSpace(body_, pos);
        // Checked only after a comma, so a slice always holds at least one element, and one long
        // element may exceed sliceBytes. With elements of 50000 bytes split by bare commas, the
        // lengths run 50000, 100001, 150002, and the third closes the slice.
        if (s.to - s.from >= sliceBytes) {
            slices_.push_back(s);
            s = Slice{pos, pos, 0};
        }
    }
}

std::optional<JsonSlices> JsonSlices::cut(const QByteArray &body, QLatin1String key) {
    JsonSlices s(body);
    s.key_ = key;
    qsizetype pos = body.startsWith("\xEF\xBB\xBF") ? 3 : 0; // QJsonDocument passes over a byte order mark
    skipSpace(body, pos);
    if (at(body, pos, '[')) {
        if (!s.walkArray(pos))
            return std::nullopt;
    } else if (at(body, pos, '{')) {
        s.inObject_ = true;
        bool found = false;
        ++pos;
        for (;;) {
            skipSpace(body, pos);
            if (!at(body, pos, '"'))
                return std::nullopt;
            const qsizetype from = pos + 1;
            if (!skipString(body, pos))
                return std::nullopt;
            // pos is now past the closing quote, so both quotes are left out: for "ab" at 0, from
            // is 1, pos is 4 and the length 2.
            const QByteArrayView name(body.constData() + from, pos - 1 - from);
            // Escapes could spell the key another way, and QJsonDocument keeps the last of a key given twice.
            if (name.contains('\\'))
                return std::nullopt;
            skipSpace(body, pos);
            if (!at(body, pos, ':'))
                return std::nullopt;
            ++pos;
            skipSpace(body, pos);
            if (name == QByteArrayView(key.data(), key.size())) {
                if (found || !at(body, pos, '[') || !s.walkArray(pos))
                    return std::nullopt;
                found = true;
            } else if (!skipValue(body, pos)) {
                return std::nullopt;
            }
            skipSpace(body, pos);
            if (at(body, pos, '}'))
                break;
            if (!at(body, pos, ','))
                return std::nullopt;
            ++pos;
        }
        ++pos;
        if (!found)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Only white space may follow the top-level value; other trailing text fails the cut.
    skipSpace(body, pos);
    if (pos != body.size())
        return std::nullopt;
    return s;
}

std::optional<QJsonValue> JsonSlices::rest() const {
    QByteArray text;
    // Both brackets stay and what lies between them goes: {"a":1,"k":[5,6]} is parsed as
    // {"a":1,"k":[]}.
    text.reserve(open_ + 1 + body_.size() - close_);
    text.append(body_.constData(), open_ + 1);
    text.append(body_.constData() + close_, body_.size() - close_);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (!inObject_)
        return QJsonValue(QJsonArray());
    QJsonObject o = doc.object();
    o.remove(key_);
    return QJsonValue(o);
}

std::optional<QJsonArray> JsonSlices::slice(qsizetype i) const {
    // i must lie from 0 to slices() - 1.
    const Slice &s = slices_[size_t(i)];
    // As deep as the array stands in the answer: QJsonDocument's nesting limit falls where it would.
    const qsizetype depth = inObject_ ? 2 : 1;
    QByteArray text;
    text.reserve(s.to - s.from + 2 * depth);
    text.append(QByteArray(depth, '['));
    text.append(body_.constData() + s.from, s.to - s.from);
    text.append(QByteArray(depth, ']'));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray out = inObject_ ? doc.array().first().toArray() : doc.array();
    // The parser must find as many elements as walkArray counted, so slices that are returned
    // agree with count().
    if (out.size() != s.count)
        return std::nullopt;
    return out;
}
