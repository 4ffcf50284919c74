#pragma once
// A growable bitmap of 64 KiB blocks with its population count; a plain value. Any thread (one
// owner at a time).
#include <QString>
#include <QtGlobal>
#include <vector>

class Bits {
public:
    Bits() = default;
    // Little-endian bytes of the words, standard Base64; text that does not decode gives an empty map.
    static Bits fromBase64(const QString &text);

    bool has(qint64 b) const;
    void set(qint64 b);
    void clear(qint64 b);
    // Clears every bit with an index of n or more; the words keep their length.
    void truncate(qint64 n);
    // The smallest clear index at or after b (negative counts as 0); bits past the words are clear.
    qint64 nextClear(qint64 b) const;
    // Trailing zero bytes dropped; an empty or all-zero map gives "".
    QString base64() const;

    qint64 count() const { return count_; }
    const std::vector<quint64> &words() const { return words_; }

private:
    std::vector<quint64> words_;
    qint64 count_ = 0;
};
