/*
 * Keeps one bit per block in 64-bit words beside a running population count, so the count is never
 * recomputed on request. Whatever changes a bit must adjust the count with it: set and clear by
 * one, truncate by the bits it drops, fromBase64 by a full recount. A bit past the stored words
 * reads as clear.
 */
#include "Cache/Bits.h"

#include <QByteArray>
#include <bit>

Bits Bits::fromBase64(const QString &text) {
    Bits out;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0) // standard Base64 is padded
        return out;
    const QByteArray &bytes = *decoded;
    out.words_.assign((bytes.size() + 7) / 8, 0);
    // Byte 9 lands in word 1 at bits 8 to 15. The quint8 cast keeps a byte of 0x80 or more from
    // sign-extending over the higher bits.
    for (qsizetype k = 0; k < bytes.size(); ++k)
        out.words_[k / 8] |= quint64(quint8(bytes[k])) << (8 * (k % 8));
    for (quint64 w : out.words_)
        out.count_ += std::popcount(w);
    return out;
}

bool Bits::has(qint64 b) const {
    if (b < 0 || quint64(b / 64) >= words_.size())
        return false;
    return (words_[b / 64] >> (b % 64)) & 1;
}

void Bits::set(qint64 b) {
    if (b < 0)
        return;
    if (quint64(b / 64) >= words_.size())
        words_.resize(b / 64 + 1, 0);
    quint64 &w = words_[b / 64];
    const quint64 mask = quint64(1) << (b % 64);
    if (!(w & mask)) {
        w |= mask;
        ++count_;
    }
}

void Bits::clear(qint64 b) {
    // has also turns away negative and out-of-range indexes, so the word access below is valid.
    if (!has(b))
        return;
    words_[b / 64] &= ~(quint64(1) << (b % 64));
    --count_;
}

void Bits::truncate(qint64 n) {
    n = qMax<qint64>(0, n);
    // With n = 70 this starts at word 1 and keeps its low 6 bits; later words keep none.
    for (size_t i = n / 64; i < words_.size(); ++i) {
        const qint64 first = qint64(i) * 64;
        quint64 keep = 0;
        if (first < n)
            keep = (quint64(1) << (n - first)) - 1; // n - first is below 64 here
        const quint64 dropped = words_[i] & ~keep;
        count_ -= std::popcount(dropped);
        words_[i] &= keep;
    }
}

qint64 Bits::nextClear(qint64 b) const {
    b = qMax<qint64>(0, b);
    for (size_t i = b / 64; i < words_.size(); ++i) {
        quint64 free = ~words_[i];
        // Only the starting word hides the bits below b.
        if (qint64(i) == b / 64)
            free &= ~quint64(0) << (b % 64);
        if (free)
            return qint64(i) * 64 + std::countr_zero(free);
    }
    // b itself may lie beyond the last word.
    return qMax<qint64>(b, qint64(words_.size()) * 64);
}

QString Bits::base64() const {
    QByteArray bytes;
    bytes.reserve(qsizetype(words_.size() * 8));
    for (quint64 w : words_)
        for (int k = 0; k < 8; ++k)
            bytes.append(char((w >> (8 * k)) & 0xff));
    while (!bytes.isEmpty() && bytes.back() == 0)
        bytes.chop(1);
    return QString::fromLatin1(bytes.toBase64());
}
