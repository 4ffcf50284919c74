#include "Plex/NameOrder.h"

#include <QLocale>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <thread>
#include <unicode/ucol.h>

namespace NameOrder {

namespace {

QLocale orderLocale() {
    // The C locale collates code points as they are (no case folding, no numbers): use the neutral
    // order there instead.
    const QLocale here;
    return here.language() == QLocale::C ? QLocale(QLocale::English) : here;
}

// A collator of ICU's own, set as collator() sets QCollator's: the keys are the bytes QCollator would
// compare, without a shared object behind each.
class Collator {
public:
    Collator() {
        UErrorCode status = U_ZERO_ERROR;
        c_ = ucol_open(orderLocale().name().toLatin1().constData(), &status);
        if (U_FAILURE(status)) {
            c_ = nullptr;
            return;
        }
        const auto set = [this](UColAttribute a, UColAttributeValue v) {
            UErrorCode s = U_ZERO_ERROR;
            ucol_setAttribute(c_, a, v, &s);
        };
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH, UCOL_SECONDARY); // case-insensitive
        set(UCOL_NUMERIC_COLLATION, UCOL_ON);
        set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
    }
    ~Collator() {
        if (c_)
            ucol_close(c_);
    }
    Collator(const Collator &) = delete;
    Collator &operator=(const Collator &) = delete;

    // Appends the key of `name` to `out`, without its closing zero (keys hold no other zero byte).
    void append(const QString &name, QByteArray &out) const {
        if (!c_) {
            out += name.toCaseFolded().toUtf8();
            return;
        }
        const auto at = out.size();
        qsizetype room = 16 + name.size() * 2;
        for (;;) {
            out.resize(at + room);
            const int n = ucol_getSortKey(c_, reinterpret_cast<const UChar *>(name.constData()), int(name.size()),
                                          reinterpret_cast<uint8_t *>(out.data() + at), int(room));
            if (n <= room) {
                out.resize(at + std::max(0, n - 1));
                return;
            }
            room = n;
        }
    }

private:
    UCollator *c_ = nullptr;
};

SortKeys::Piece makePiece(const std::function<QString(qsizetype)> &name, qsizetype from, qsizetype to) {
    const Collator c;
    SortKeys::Piece p;
    p.bytes.reserve((to - from) * 40);
    p.ends.reserve(size_t(to - from));
    for (qsizetype i = from; i < to; ++i) {
        c.append(name(i), p.bytes);
        p.ends.push_back(p.bytes.size());
    }
    return p;
}

} // namespace

QCollator collator() {
    QCollator c{orderLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

SortKeys::SortKeys(const QStringList &names) : SortKeys(names.size(), [&names](qsizetype i) { return names.at(i); }) {}

SortKeys::SortKeys(qsizetype count, const std::function<QString(qsizetype)> &name) : count_(count) {
    if (count < parallelFrom) {
        step_ = std::max<qsizetype>(1, count);
        pieces_.push_back(makePiece(name, 0, count));
        return;
    }
    // The pieces run on threads joined here rather than on Qt's pool, whose hand-off the race checker
    // cannot see. Each keeps its own buffer: joining them would copy every key once more.
    const qsizetype threads = std::max(2, QThread::idealThreadCount());
    step_ = (count + threads - 1) / threads;
    pieces_.resize(size_t((count + step_ - 1) / step_));
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < pieces_.size(); ++k)
        helpers.emplace_back([&, k] {
            const qsizetype from = qsizetype(k) * step_;
            pieces_[k] = makePiece(name, from, std::min(count, from + step_));
        });
    pieces_[0] = makePiece(name, 0, std::min(count, step_));
    for (std::thread &t : helpers)
        t.join();
}

std::vector<qsizetype> SortKeys::order() const {
    // Each key's first eight bytes as one number settle most comparisons without touching the buffer;
    // the index breaks ties, so the order is stable.
    struct Entry {
        quint64 head;
        qsizetype index;
    };
    std::vector<Entry> entries(static_cast<size_t>(size()));
    for (qsizetype i = 0; i < size(); ++i) {
        const QByteArrayView k = key(i);
        uchar head[8] = {};
        std::memcpy(head, k.data(), size_t(std::min<qsizetype>(8, k.size())));
        entries[size_t(i)] = {qFromBigEndian<quint64>(head), i};
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const QByteArrayView x = key(a.index), y = key(b.index);
        if (x.size() > 8 || y.size() > 8) {
            const qsizetype common = std::min(x.size(), y.size());
            const int cmp = common > 8 ? std::memcmp(x.data() + 8, y.data() + 8, size_t(common - 8)) : 0;
            if (cmp != 0)
                return cmp < 0;
            if (x.size() != y.size())
                return x.size() < y.size();
        }
        return a.index < b.index;
    });
    std::vector<qsizetype> out(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        out[i] = entries[i].index;
    return out;
}

} // namespace NameOrder
