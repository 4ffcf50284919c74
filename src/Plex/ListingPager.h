#pragma once
// One walk through a listing read in pages. Each page is taken whole, wherever the server's total stands;
// the walk ends when the pages reach the total the server gives, on a page that brings nothing new (none,
// or the same items as the page before: a server that ignores where a page starts), and fails with
// MediaSource::listingTooLong() at its bound, so a server claiming an endless total costs bounded memory.
// A short page is not the end while the total says more: servers may cap a page below the size asked.
// Any thread; one walk per object.
#include "Plex/MediaSource.h"

#include "Core/OnPool.h"
#include <QList>
#include <functional>

class ListingPager {
public:
    ListingPager(qint64 bound, QString serverName) : bound_(bound), serverName_(std::move(serverName)) {}

    // Where the next page starts in the current listing.
    qint64 next() const { return next_; }
    // The items taken by every listing of this walk.
    qint64 taken() const { return taken_; }
    // Whether the walk has ended.
    bool ended() const { return ended_; }

    // Starts the next listing of the same walk (another section) at 0; the bound counts them all.
    void restart();

    // Takes one page of `received` items, identified together by `signature`, of a listing the server
    // says holds `total`. Returns whether another page follows. Throws listingTooLong() when the items
    // would pass the bound.
    bool took(qint64 received, qint64 total, size_t signature);
    // Whether the page last taken brought anything new: one that did not belongs to no listing.
    bool fresh() const { return fresh_; }

    // Takes one page into `out` (the first page whole: appending would move every item); `key` names
    // each item. Past the bound, `out` is freed on the pool before the error is thrown.
    template <typename T, typename Key>
    bool take(QList<T> &out, QList<T> &&page, qint64 total, Key key) {
        const size_t s = signature(page, key);
        return takeSigned(out, std::move(page), total, s);
    }
    // As take(), for a page whose signature was taken where it was decoded (its items may since have been
    // made into other records).
    template <typename T>
    bool takeSigned(QList<T> &out, QList<T> &&page, qint64 total, size_t signature) {
        bool more = false;
        try {
            more = took(page.size(), total, signature);
        } catch (...) {
            release(std::move(out));
            throw;
        }
        if (!fresh_)
            return more;
        if (out.isEmpty())
            out = std::move(page);
        else
            out.append(std::move(page));
        return more;
    }

    // Whether a page of `size` items from `start` may be asked before the page in hand is taken: only
    // once a total is known, below it and within the bound.
    bool mayAskAhead(qint64 start, qint64 size) const;

    // What identifies a page: its length and the keys of its items, in order.
    template <typename T, typename Key>
    static size_t signature(const QList<T> &page, Key key) {
        size_t h = qHash(page.size());
        for (const T &item : page)
            h = qHashMulti(h, std::invoke(key, item));
        return h;
    }

    // Two totals summed: a negative total counts as none, and the sum stops at the largest integer
    // rather than wrapping below zero.
    static qint64 sum(qint64 a, qint64 b);

    // Frees a listing on the pool: freeing a million records is many frames of the GUI thread's time.
    template <typename T>
    static void release(QList<T> &&list) {
        if (list.isEmpty())
            return;
        freeOnPool(std::move(list));
    }

private:
    qint64 bound_;
    QString serverName_;
    qint64 next_ = 0;
    qint64 total_ = -1;
    qint64 taken_ = 0;
    std::optional<size_t> last_;
    bool ended_ = false;
    bool fresh_ = false;
};
