#pragma once
// gzip streams made by tests: whole ones, to be cut or corrupted by the test. Any thread.
#include <QByteArray>
#include <QByteArrayView>
#include <gtest/gtest.h>
#include <zlib.h>

namespace testutil {

// One gzip member holding `chunk` `times` over, deflated a chunk at a time (a bomb needs no memory of
// its own size).
inline QByteArray gzip(QByteArrayView chunk, qint64 times = 1) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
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

} // namespace testutil
