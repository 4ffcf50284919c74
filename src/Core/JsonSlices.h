#pragma once
// The one long array of a JSON answer cut into slices of whole elements, each parsed by QJsonDocument on
// its own. Any thread.
//
// A million small objects take about nine times their text as one QJsonDocument; a slice at a time, the
// answer's JSON is never held whole beside the records read from it. The cut only finds where elements
// begin and end (strings, escapes, nesting): every value is still read by QJsonDocument, and an answer
// whose shape the cut can't follow is left to be read whole, as before.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

class JsonSlices {
public:
    // Slices of about this many bytes of text.
    static constexpr qsizetype sliceBytes = 128 * 1024;

    // The array at the top of `body`, or the one under `key` of an object at the top. Absent when the text
    // has no such array as far as the cut can tell: none, a key written with escapes or given twice, or
    // text that is no JSON (reading it whole then decides).
    static std::optional<JsonSlices> cut(const QByteArray &body, QLatin1String key);

    // Elements in the array.
    qsizetype count() const { return count_; }
    // The top-level value without the array: an empty array for an array at the top, the object without
    // `key` otherwise. Absent when the text around the array is no JSON.
    std::optional<QJsonValue> rest() const;
    qsizetype slices() const { return qsizetype(slices_.size()); }
    // The elements of slice `i`, in order; absent when they are no JSON.
    std::optional<QJsonArray> slice(qsizetype i) const;

private:
    struct Slice {
        qsizetype from = 0; // the first element's first byte
        qsizetype to = 0;   // just after the last element
        qsizetype count = 0;
    };
    explicit JsonSlices(const QByteArray &body) : body_(body) {}
    bool walkArray(qsizetype &pos);

    QByteArray body_; // shared with the caller's, not copied
    QString key_;
    bool inObject_ = false;
    qsizetype open_ = 0;  // the array's "["
    qsizetype close_ = 0; // its "]"
    qsizetype count_ = 0;
    std::vector<Slice> slices_;
};
