#pragma once
// Bodies sent compressed ("Content-Encoding: gzip" or "deflate"), decoded whole and checked to their
// end: a stream cut short or missing its check value is no body. "deflate" is read with the zlib header
// it names, else as the bare stream many servers send. Any thread.
#include <QByteArray>
#include <QByteArrayView>

namespace ContentCoding {

// What the request layer asks servers for.
inline constexpr QByteArrayView accepted = "gzip, deflate";

enum class Outcome {
    plain,    // no coding, or one this layer does not read: the body is as sent
    whole,    // decoded, every stream ended (with its check value, where it has one) and nothing else follows
    broken,   // cut short, corrupt, or followed by other bytes
    tooLarge, // more than maxBytes decoded
};

// Decodes `body`, sent with the Content-Encoding `coding`, into `out` (at most `maxBytes`). gzip may
// hold several members one after the other.
Outcome decode(QByteArrayView coding, QByteArrayView body, qint64 maxBytes, QByteArray &out);

} // namespace ContentCoding
