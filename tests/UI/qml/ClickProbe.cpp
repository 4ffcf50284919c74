#include "ClickProbe.h"

#include <QMetaMethod>
#include <QtCore/private/qmetaobject_p.h>
#include <QtCore/private/qobject_p.h>
#include <functional>

namespace {

// Whether anything (a QML handler or a connection) listens to the signal named `name`.
bool listened(QObject *object, const char *name) {
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name &&
            QObjectPrivate::get(object)->isSignalConnected(uint(QMetaObjectPrivate::signalIndex(method))))
            return true;
    }
    return false;
}

bool isTapHandler(const QObject *o) { return o->inherits("QQuickTapHandler"); }

// The signals by which a click runs something on `object`, when it is a kind that takes clicks.
QList<QByteArray> clickSignals(QObject *object) {
    if (isTapHandler(object))
        return {"tapped"};
    if (object->inherits("QQuickMouseArea"))
        return {"clicked", "pressed", "released"};
    if (object->inherits("QQuickAbstractButton"))
        return {"clicked", "pressed", "released", "toggled"};
    return {};
}

// Whether `item` takes a click of its own: a tap handler that accepts the left button and either runs
// something or takes the press (a control's), an enabled mouse area, a button or a text field.
bool isField(const QQuickItem *item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }

bool takesClicks(QQuickItem *item) {
    if (item->inherits("QQuickMouseArea") || item->inherits("QQuickAbstractButton") || isField(item))
        return true;
    for (QObject *child : item->children()) {
        if (!isTapHandler(child) || !child->property("enabled").toBool())
            continue;
        if (!(child->property("acceptedButtons").value<Qt::MouseButtons>() & Qt::LeftButton))
            continue;
        // TapHandler.DragThreshold is 0: such a handler only watches, and counts when it runs something.
        if (child->property("gesturePolicy").toInt() != 0 || listened(child, "tapped"))
            return true;
    }
    return false;
}

bool shows(QQuickItem *item) {
    return item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0;
}

void collect(QQuickItem *row, QQuickItem *item, QVariantList &out) {
    for (QQuickItem *child : item->childItems()) {
        if (!shows(child))
            continue;
        const QRectF box = child->mapRectToItem(row, QRectF(0, 0, child->width(), child->height()));
        const bool wholeRow = box.contains(QRectF(0, 0, row->width(), row->height()));
        if (!wholeRow && takesClicks(child)) {
            out << QVariant::fromValue(child);
            continue; // what lies inside a control is the control's
        }
        collect(row, child, out);
    }
}

// Each object under `root` (its items and their tap handlers) with a click signal something listens to.
void forEachListened(QQuickItem *root, const std::function<void(QObject *, const QByteArray &)> &fn) {
    QList<QQuickItem *> items{root};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        items += item->childItems();
        QList<QObject *> clickers{item};
        for (QObject *child : item->children())
            if (isTapHandler(child))
                clickers << child;
        for (QObject *clicker : clickers)
            for (const QByteArray &name : clickSignals(clicker))
                if (listened(clicker, name.constData()))
                    fn(clicker, name);
    }
}

bool within(QQuickItem *item, QQuickItem *ancestor) {
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i == ancestor)
            return true;
    return false;
}

} // namespace

QVariantList ClickProbe::controls(QQuickItem *row) const {
    QVariantList out;
    if (row)
        collect(row, row, out);
    return out;
}

void ClickProbe::watch(QQuickItem *row) {
    for (const auto &c : connections_)
        if (c) // gone with its sender when a click removed the row
            disconnect(c);
    connections_.clear();
    ran_.clear();
    if (!row)
        return;
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("ran()"));
    forEachListened(row, [&](QObject *clicker, const QByteArray &name) {
        const QMetaObject *meta = clicker->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name() == name)
                if (auto c = connect(clicker, m, this, slot))
                    connections_ << c;
        }
    });
}

void ClickProbe::ran() {
    QObject *from = sender();
    auto *item = qobject_cast<QQuickItem *>(from);
    if (!item && from)
        item = qobject_cast<QQuickItem *>(from->parent());
    ran_ << item;
}

int ClickProbe::ranInside(QQuickItem *control) const {
    int n = 0;
    for (const auto &item : ran_)
        n += item && within(item, control) ? 1 : 0;
    return n;
}

QStringList ClickProbe::ranOutside(QQuickItem *control) const {
    QStringList out;
    for (const auto &item : ran_)
        if (!item || !within(item, control))
            out << describe(item);
    return out;
}

bool ClickProbe::runs(QQuickItem *control) {
    bool any = false;
    if (control)
        forEachListened(control, [&](QObject *, const QByteArray &) { any = true; });
    return any;
}

bool ClickProbe::isField(QQuickItem *item) { return item && ::isField(item); }

QString ClickProbe::describe(QQuickItem *item) {
    if (!item)
        return QStringLiteral("(gone)");
    const auto name = [](QQuickItem *i) {
        return i->objectName().isEmpty() ? QString::fromLatin1(i->metaObject()->className()) : i->objectName();
    };
    return item->parentItem() ? name(item) + QStringLiteral(" in ") + name(item->parentItem()) : name(item);
}
