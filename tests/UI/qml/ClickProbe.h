#pragma once
// Finds the controls inside a row, cell or card (the items that take a click of their own: a tap
// handler's item, a mouse area, a button or a field) and records whose click ran, so that a Qt Quick test
// can click each control with real mouse events and check that nothing of the row around it ran too.
// Over a whole window it finds every item a press could land on and presses each as a hand does, through
// the window's own delivery. QML reaches it as `ClickProbe`. GUI thread.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class ClickProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The controls inside `row` (never the row itself, nor an item that covers all of it: that is the
    // row's own surface), visible and enabled, in tree order.
    Q_INVOKABLE QVariantList controls(QQuickItem *row) const;
    // Starts recording, afresh, whose click runs in `row`: every handler's tap, mouse area's click and
    // button's click that something listens to.
    Q_INVOKABLE void watch(QQuickItem *row);
    // Since the watch began: how many clicks ran in `control` or inside it, and the items outside it
    // whose click ran.
    Q_INVOKABLE int ranInside(QQuickItem *control) const;
    Q_INVOKABLE QStringList ranOutside(QQuickItem *control) const;
    // Whether a click on `control` runs something of its own, rather than only keeping it from the row.
    Q_INVOKABLE static bool runs(QQuickItem *control);
    // Whether a control is a text field, whose own click is taking the focus.
    Q_INVOKABLE static bool isField(QQuickItem *item);
    // A name for an item in a message: its object name, else its type, with its parent's.
    Q_INVOKABLE static QString describe(QQuickItem *item);

    // Every item of `item`'s window a press can land on (a control as above, an item with a drag handler,
    // or one that takes presses itself: a page, a slider), each with a point where a press lands on it,
    // not on anything above it nor under a modal popup it is not in, and where a release 3 px to the
    // right still does. Each as {item, x, y (window), key: its kind (type and name, with its parent's
    // and grandparent's, numbers left out), runs: whether a click on it runs something of its own}.
    Q_INVOKABLE static QVariantList targets(QQuickItem *item);
    // Presses the window at (x, y), moves `move` px to the right (none at 0) and releases, watching the
    // whole window: {inside: how many clicks ran in `target`, outside: what ran elsewhere}.
    Q_INVOKABLE QVariantMap press(QQuickItem *target, double x, double y, int move);
    // Whether no list or strip of `item`'s window is moving (a press on a moving one only stops it) and
    // no item waits to be laid out.
    Q_INVOKABLE static bool still(QQuickItem *item);
    // Closes every popup of `item`'s window but `keep` (menus, dialogs, sheets).
    Q_INVOKABLE static void closePopups(QQuickItem *item, QObject *keep);
    // Whether a popup other than `keep` still shows: a closing one still takes presses.
    Q_INVOKABLE static bool popupsShown(QQuickItem *item, QObject *keep);

private slots:
    void ran();

private:
    QList<QMetaObject::Connection> connections_;
    QList<QPointer<QQuickItem>> ran_;
    // While press() runs: the target, and what ran outside it, named as it ran (it may be gone after).
    QPointer<QQuickItem> target_;
    int ranInTarget_ = 0;
    QStringList ranOutsideTarget_;
};
