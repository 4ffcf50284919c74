#include "Core/ContentCoding.h"

#include <zlib.h>

namespace ContentCoding {

namespace {

// Inflates all of `body` with zlib's `windowBits` into `out`; `members`: another stream may follow one
// that ended (gzip's members).
Outcome inflated(QByteArrayView body, int windowBits, bool members, qint64 maxBytes, QByteArray &out) {
    out.clear();
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return Outcome::broken;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.data()));
    qint64 left = body.size();
    Outcome result = Outcome::broken;
    char buf[65536];
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            z.avail_in = uInt(qMin<qint64>(left, 1 << 30));
            left -= z.avail_in;
        }
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buf - z.avail_out);
        if (out.size() + produced > maxBytes) {
            result = Outcome::tooLarge;
            break;
        }
        out.append(buf, produced);
        if (rc == Z_STREAM_END) {
            // The stream ended as it should: with its check value, or a raw one with its last block.
            if (z.avail_in == 0 && left == 0) {
                result = Outcome::whole;
                break;
            }
            if (!members || inflateReset(&z) != Z_OK)
                break;
            continue;
        }
        if (rc != Z_OK)
            break; // corrupt, or the input ran out before the stream's end (Z_BUF_ERROR)
        if (z.avail_in == 0 && left == 0 && z.avail_out != 0)
            break; // all input read, no end seen
    }
    inflateEnd(&z);
    if (result != Outcome::whole)
        out.clear();
    return result;
}

} // namespace

Outcome decode(QByteArrayView coding, QByteArrayView body, qint64 maxBytes, QByteArray &out) {
    const QByteArray name = coding.trimmed().toByteArray().toLower();
    const bool gzip = name == "gzip" || name == "x-gzip";
    if (!gzip && name != "deflate")
        return Outcome::plain;
    out.clear();
    if (body.isEmpty()) // a HEAD or a 204 names its coding without a body
        return Outcome::whole;
    // 32: a gzip or a zlib header, whichever the stream has ("deflate" means the zlib one).
    const Outcome first = inflated(body, MAX_WBITS + 32, gzip, maxBytes, out);
    if (first != Outcome::broken || gzip)
        return first;
    // Some servers and proxies send "deflate" as the bare stream, without the zlib header and check
    // value; its last block still marks its end, so one cut short stays broken.
    return inflated(body, -MAX_WBITS, false, maxBytes, out);
}

} // namespace ContentCoding
