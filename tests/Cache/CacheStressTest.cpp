#include "CacheFixture.h"

#include <thread>

// Many threads acquiring, reading, prefetching and releasing a few files while every release trims
// (the limit holds about two files). Run under ThreadSanitizer by scripts/tsan.
using CacheStress = CacheFixture;

TEST_F(CacheStress, ReadersAndTrimsAgree) {
    constexpr int files = 5;
    constexpr qint64 size = 20 * CachedResource::blockSize + 77;
    std::vector<QByteArray> src;
    for (int i = 0; i < files; ++i)
        src.push_back(serve(QStringLiteral("/f%1").arg(i), size, 100 + i));
    limit = 2 * size;
    // Readers here check bytes, not time: on a loaded machine a claimed block may take its while.
    cache->timing.waitLimitMs = 20000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            QRandomGenerator gen(t);
            for (int round = 0; round < 25; ++round) {
                const int f = gen.bounded(files);
                auto r = open(QStringLiteral("key%1").arg(f), QStringLiteral("/f%1").arg(f));
                try {
                    for (int k = 0; k < 4; ++k) {
                        const qint64 off = gen.bounded(size);
                        const qint64 count = gen.bounded(1, 200000);
                        QByteArray buf(count, 0);
                        const qint64 n = r->readAt(off, buf.data(), count);
                        if (n != qMin(count, size - off) || buf.left(n) != src[f].mid(off, n))
                            ++failures;
                        if (k == 1)
                            r->prefetch();
                    }
                } catch (const MediaError &e) {
                    ADD_FAILURE() << e.what();
                    ++failures;
                }
                cache->release(r);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    cache->waitForTrims();
    // Nothing is open any more, so the last trims brought the cache under its limit.
    qint64 total = 0;
    for (const auto &[id, e] : cache->catalog())
        total += e.bytes;
    EXPECT_LE(total, limit.load());
}
