#include "UI/SearchRadioDownloads/OwnedBy.h"
#include "Core/Assign.h"

OwnedBy::OwnedBy(QObject *parent) : QObject(parent) {}

void OwnedBy::setOwner(QObject *owner) {
    if (!assign(this, owner_, owner, &OwnedBy::ownerChanged))
        return;
    adopt();
}

void OwnedBy::componentComplete() {
    complete_ = true;
    adopt();
}

void OwnedBy::adopt() {
    // The item this sits in is its QObject parent (an item's resources); an owner set before the
    // item is complete waits for it.
    QObject *item = parent();
    if (!complete_ || !owner_ || !item || item == owner_.data() || item->parent() == owner_.data())
        return;
    // Never below itself: an owner inside the item would make a loop.
    for (QObject *o = owner_; o; o = o->parent())
        if (o == item)
            return;
    item->setParent(owner_);
}
