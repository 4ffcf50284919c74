#include "ClickProbe.h"

#include "support/TestUtil.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTest>
#include <QtCore/private/qmetaobject_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtQuickTest/quicktest.h>
#include <algorithm>
#include <functional>
#include <optional>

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

// Each object under `root` (its items and their tap handlers; only `root`'s own unless `deep`) with a
// click signal something listens to.
void forEachListened(QQuickItem *root, const std::function<void(QObject *, const QByteArray &)> &fn, bool deep = true) {
    QList<QQuickItem *> items{root};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (deep)
            items += item->childItems();
        QList<QObject *> clickers{item};
        for (QObject *child : item->children())
            if (isTapHandler(child) && child->property("enabled").toBool() &&
                (child->property("acceptedButtons").value<Qt::MouseButtons>() & Qt::LeftButton))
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

bool isPopupItem(const QQuickItem *item) { return item->inherits("QQuickPopupItem"); }

// Whether a press on `item` is its own: a control, an item with a drag handler, or one that takes the
// left button itself (a page, a slider). An item with handlers reports every button as taken, whatever
// its handlers take; a text takes a press only for its links. A list, a popup's own item and the overlay
// only pass presses on or close.
bool isTarget(QQuickItem *item) {
    if (item->inherits("QQuickFlickable") || isPopupItem(item) || item->inherits("QQuickOverlay"))
        return false;
    if (takesClicks(item))
        return true;
    bool handlers = false;
    for (QObject *child : item->children()) {
        if (!child->inherits("QQuickPointerHandler"))
            continue;
        handlers = true;
        if (child->inherits("QQuickDragHandler") && child->property("enabled").toBool())
            return true;
    }
    return !handlers && !item->inherits("QQuickText") && (item->acceptedMouseButtons() & Qt::LeftButton);
}

QList<QQuickItem *> paintOrder(const QQuickItem *item) {
    QList<QQuickItem *> kids = item->childItems();
    std::stable_sort(kids.begin(), kids.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    return kids;
}

// What a press at `scene` lands on under `item`: the topmost target, list or popup that holds the point,
// children over their parent, later over earlier; a clipped part holds nothing.
QQuickItem *topAt(QQuickItem *item, QPointF scene) {
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const bool inside = item->contains(item->mapFromScene(scene));
    if (item->clip() && !inside)
        return nullptr;
    const QList<QQuickItem *> kids = paintOrder(item);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        if (QQuickItem *hit = topAt(*it, scene))
            return hit;
    // A list that scrolls takes a press none of its rows took.
    const bool scrolls = item->inherits("QQuickFlickable") && item->property("interactive").toBool();
    return inside && (isTarget(item) || isPopupItem(item) || scrolls) ? item : nullptr;
}

// The window's popups that show, in stacking order (each its own item), and the place of the topmost
// modal one: nothing outside it and the popups above it takes a press.
struct Shown {
    QList<QQuickItem *> items;
    qsizetype modal = -1;
};

Shown shownPopups(QQuickWindow *window) {
    Shown out;
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *item : paintOrder(layer)) {
            if (!isPopupItem(item) || !item->isVisible())
                continue;
            out.items << item;
            if (item->parent() && item->parent()->property("modal").toBool())
                out.modal = out.items.size() - 1;
        }
    }
    return out;
}

bool reachable(QQuickItem *hit, const Shown &popups) {
    if (popups.modal < 0)
        return true;
    for (qsizetype i = popups.modal; i < popups.items.size(); ++i)
        if (within(hit, popups.items.at(i)))
            return true;
    return false;
}

// What part of `item` shows in its window: its box cut by every clipping parent and the window.
QRectF shownBox(QQuickItem *item) {
    QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (p->clip())
            box &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    return box & QRectF(0, 0, item->window()->width(), item->window()->height());
}

// A point of `box` where a press, and a release 3 px to its right, land on `item`; none when there is none.
std::optional<QPoint> pressPoint(QQuickItem *item, const QRectF &box, const Shown &popups) {
    static const QList<QList<double>> grids{{0.5}, {0.25, 0.5, 0.75}, {0.1, 0.3, 0.5, 0.7, 0.9}};
    QQuickItem *root = item->window()->contentItem();
    for (const QList<double> &grid : grids)
        for (double fy : grid)
            for (double fx : grid) {
                const QPoint at(qRound(box.x() + fx * box.width()), qRound(box.y() + fy * box.height()));
                if (!box.contains(at) || !box.contains(at + QPoint(3, 0)))
                    continue;
                QQuickItem *hit = topAt(root, at);
                if (hit == item && topAt(root, at + QPoint(3, 0)) == item && reachable(hit, popups))
                    return at;
            }
    return std::nullopt;
}

// Whether `item` lies in a row leaving its list (its index gone): such a row takes no press of its own.
bool leaving(const QQuickItem *item) {
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i->property("index") == QVariant(-1))
            return true;
    return false;
}

// A target's kind, the same for every row of a list: its type and name with its parent's and
// grandparent's, numbers left out.
QString kindOf(QQuickItem *item) {
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QStringList parts;
    QQuickItem *i = item;
    for (int level = 0; i && level < 3; ++level, i = i->parentItem())
        parts << QString(QString::fromLatin1(i->metaObject()->className()) + u'#' + i->objectName()).remove(numbers);
    return parts.join(u'<');
}

} // namespace

QVariantList ClickProbe::targets(QQuickItem *item) {
    QVariantList out;
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return out;
    const Shown popups = shownPopups(window);
    QList<QQuickItem *> items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *i = items.takeFirst();
        if (!i->isVisible() || !i->isEnabled())
            continue;
        items += i->childItems();
        if (!isTarget(i) || i->width() <= 0 || i->height() <= 0 || leaving(i))
            continue;
        const QRectF box = shownBox(i);
        if (box.width() < 4 || box.height() < 1)
            continue;
        const std::optional<QPoint> at = pressPoint(i, box, popups);
        if (!at)
            continue;
        bool runs = false;
        forEachListened(
            i, [&](QObject *, const QByteArray &) { runs = true; }, false);
        out << QVariantMap{{QStringLiteral("item"), QVariant::fromValue(i)},
                           {QStringLiteral("x"), at->x()},
                           {QStringLiteral("y"), at->y()},
                           {QStringLiteral("key"), kindOf(i)},
                           {QStringLiteral("runs"), runs}};
    }
    return out;
}

QVariantMap ClickProbe::press(QQuickItem *target, double x, double y, int move) {
    QQuickWindow *window = target ? target->window() : nullptr;
    if (!window)
        return {};
    target_ = target;
    ranInTarget_ = 0;
    ranOutsideTarget_.clear();
    watch(window->contentItem());
    // A busy machine may hold the press past a long press before the release comes: it is a click.
    QStyleHints *hints = QGuiApplication::styleHints();
    const int hold = hints->mousePressAndHoldInterval();
    hints->setMousePressAndHoldInterval(testutil::kHangMs);
    const QPoint at(qRound(x), qRound(y));
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    for (int step = 1; step <= move; ++step) // a pixel at a time, as a hand moves
        QTest::mouseMove(window, at + QPoint(step, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(move, 0));
    hints->setMousePressAndHoldInterval(hold);
    watch(nullptr);
    target_ = nullptr;
    return {{QStringLiteral("inside"), ranInTarget_}, {QStringLiteral("outside"), ranOutsideTarget_}};
}

bool ClickProbe::still(QQuickItem *item) {
    if (!item || !item->window())
        return true;
    QList<QQuickItem *> items{item->window()->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *i = items.takeFirst();
        if ((i->inherits("QQuickFlickable") && i->property("moving").toBool()) || QQuickTest::qIsPolishScheduled(i))
            return false;
        items += i->childItems();
    }
    return true;
}

void ClickProbe::closePopups(QQuickItem *item, QObject *keep) {
    if (!item || !item->window())
        return;
    for (QQuickItem *popup : shownPopups(item->window()).items)
        if (popup->parent() != keep)
            QMetaObject::invokeMethod(popup->parent(), "close");
}

bool ClickProbe::popupsShown(QQuickItem *item, QObject *keep) {
    if (!item || !item->window())
        return false;
    const QList<QQuickItem *> shown = shownPopups(item->window()).items;
    return std::any_of(shown.begin(), shown.end(), [&](QQuickItem *p) { return p->parent() != keep; });
}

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
    if (!target_)
        return;
    if (item && within(item, target_))
        ++ranInTarget_;
    else
        ranOutsideTarget_ << describe(item);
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
