#include "UI/Components/services/Orientation.h"
#include "Core/Delays.h"

Orientation::Orientation(Delays &delays, QObject *parent) : QObject(parent), delays_(delays) {}

void Orientation::lock(int mask, int retry) {
    emit requested(mask);
    apply(mask, retry);
}

void Orientation::apply(int mask, int retry) {
    if (mask_ != mask) {
        mask_ = mask;
        emit maskChanged();
    }
    // A phone may refuse while rotating; the retries stop once a newer mask was stored.
    if (retry >= 1)
        delays_.after(retryMs, this, [this, mask, retry] {
            if (mask_ == mask)
                apply(mask, retry - 1);
        });
}
