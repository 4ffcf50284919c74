#pragma once
// gzip and bare deflate streams made by tests: whole ones, to be cut or corrupted by the test. Any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <gtest/gtest.h>
#include <zlib.h>

namespace testutil {

// `chunk` `times` over, deflated a chunk at a time (a bomb needs no memory of its own size), in the
// framing zlib's `windowBits` names.
inline QByteArray deflated(QByteArrayView chunk, qint64 times, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    char buf[65536];
    for (qint64 left = times;;) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.data()));
        z.avail_in = uInt(left > 0 ? chunk.size() : 0);
        left = qMax<qint64>(left - 1, 0);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

// One gzip member.
inline QByteArray gzip(QByteArrayView chunk, qint64 times = 1) { return deflated(chunk, times, 15 + 16); }

// A bare deflate stream: no header, no check value.
inline QByteArray rawDeflate(QByteArrayView chunk) { return deflated(chunk, 1, -15); }

} // namespace testutil
