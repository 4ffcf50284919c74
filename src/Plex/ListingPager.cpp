/*
 * Does the arithmetic of a paged walk: took() checks each page against the bound and advances the
 * next start, while restart() resets all but the running count.
 */
#include "Plex/ListingPager.h"

#include <limits>

void ListingPager::restart() {
    next_ = 0;
    total_ = -1;
    last_.reset();
    ended_ = false;
    fresh_ = false;
}

bool ListingPager::took(qint64 received, qint64 total, size_t signature) {
    if (received > bound_ - taken_) {
        ended_ = true;
        throw MediaSource::listingTooLong(serverName_, bound_);
    }
    fresh_ = received > 0 && last_ != signature;
    total_ = std::max<qint64>(total, 0);
    if (!fresh_) {
        ended_ = true;
        return false;
    }
    taken_ += received;
    next_ += received;
    last_ = signature;
    ended_ = next_ >= total_;
    return !ended_;
}

bool ListingPager::mayAskAhead(qint64 start, qint64 size) const {
    // With next_ at 100 and pages of 100, asking from 200 needs room for 200 items, as the page in
    // hand is not yet counted.
    return total_ >= 0 && !ended_ && start < total_ && start - next_ + size <= bound_ - taken_;
}

qint64 ListingPager::sum(qint64 a, qint64 b) {
    a = std::max<qint64>(a, 0);
    b = std::max<qint64>(b, 0);
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}
