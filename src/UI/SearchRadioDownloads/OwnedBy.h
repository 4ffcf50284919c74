#pragma once
// Gives the item it sits in an owner that deletes it. Qt 6.4 makes a SwipeDelegate's swipe.left and
// swipe.right items with a visual parent only, so they outlive the row: every row swiped once left its
// actions behind. Inside such an item: `OwnedBy { owner: row }`. GUI thread.
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class OwnedBy : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject *owner READ owner WRITE setOwner NOTIFY ownerChanged)
public:
    explicit OwnedBy(QObject *parent = nullptr);

    QObject *owner() const { return owner_; }
    void setOwner(QObject *owner);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void ownerChanged();

private:
    void adopt();

    QPointer<QObject> owner_;
    bool complete_ = false;
};
