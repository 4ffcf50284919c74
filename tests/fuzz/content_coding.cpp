// A compressed answer's body: any bytes under either coding decode whole, within the bound, or not at
// all; what decodes whole from gzip compresses and decodes back to the same bytes.
#include "Core/ContentCoding.h"
#include "FuzzCheck.h"

#include <zlib.h>

namespace {
constexpr qint64 bound = qint64(1) << 20;

QByteArray gzip(const QByteArray &data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body = fuzzBytes(data, size);
    for (const char *coding : {"gzip", "deflate"}) {
        QByteArray out;
        const ContentCoding::Outcome o = ContentCoding::decode(coding, body, bound, out);
        FUZZ_CHECK(o != ContentCoding::Outcome::plain);
        FUZZ_CHECK(out.size() <= bound);
        FUZZ_CHECK(o == ContentCoding::Outcome::whole || out.isEmpty());
        if (o == ContentCoding::Outcome::whole && QByteArrayView(coding) == "gzip") {
            QByteArray again;
            FUZZ_CHECK(ContentCoding::decode(coding, gzip(out), bound, again) == ContentCoding::Outcome::whole);
            FUZZ_CHECK(again == out);
        }
    }
    return 0;
}
