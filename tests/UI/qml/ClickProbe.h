#pragma once
// Finds the controls inside a row, cell or card (the items that take a click of their own: a tap
// handler's item, a mouse area, a button or a field) and records whose click ran, so that a Qt Quick test
// can click each control with real mouse events and check that nothing of the row around it ran too.
// QML reaches it as `ClickProbe`. GUI thread.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>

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

private slots:
    void ran();

private:
    QList<QMetaObject::Connection> connections_;
    QList<QPointer<QQuickItem>> ran_;
};
