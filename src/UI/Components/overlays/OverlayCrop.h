#pragma once
// A request for the cover cropper: the picked photo and where the square JPEG goes. GUI thread.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>

struct OverlayCrop {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QImage image MEMBER image)
public:
    QUuid id; // null: no cropper
    QImage image;
    std::function<void(const QByteArray &)> run;
    bool active() const { return !id.isNull(); }
};
