#include "Core/ContentCoding.h"

#include <zlib.h>

namespace ContentCoding {

Outcome decode(QByteArrayView coding, QByteArrayView body, qint64 maxBytes, QByteArray &out) {
    const QByteArray name = coding.trimmed().toByteArray().toLower();
    const bool gzip = name == "gzip" || name == "x-gzip";
    if (!gzip && name != "deflate")
        return Outcome::plain;
    out.clear();
    if (body.isEmpty()) // a HEAD or a 204 names its coding without a body
        return Outcome::whole;

    z_stream z{};
    // 32: a gzip or a zlib header, whichever the stream has ("deflate" means the zlib one).
    if (inflateInit2(&z, MAX_WBITS + 32) != Z_OK)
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
            // Checked: the stream ended with its check value. Another gzip member may follow.
            if (z.avail_in == 0 && left == 0) {
                result = Outcome::whole;
                break;
            }
            if (!gzip || inflateReset(&z) != Z_OK)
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

} // namespace ContentCoding
