#pragma once
// The lenient list reader for a decoded answer's own array, which it takes apart as it reads: each element
// is let go as soon as it is read, so a large answer's JSON and the records made of it are never both held
// in full. Apart from Lenient.h, which most of the program includes: only the decoders of whole answers
// need it. Any thread.
#include "Core/Lenient.h"

namespace lenient {

// As list(): every element that reads, in order; anything but an array gives the empty list. An array is
// taken out of `v`; when nothing else holds it, it is freed element by element along the way.
template <typename T>
QList<T> takeList(QJsonValue &&v) {
    QList<T> out;
    if (!v.isArray())
        return out;
    QJsonArray array = v.toArray();
    v = QJsonValue(); // the one holder now, so removing an element frees it rather than copying the array
    out.reserve(array.size());
    while (!array.isEmpty()) {
        if (std::optional<T> item = element<T>(array.first()))
            out.push_back(std::move(*item));
        array.removeFirst();
    }
    return out;
}

} // namespace lenient
