#pragma once
// Base of the car display's templates: what the window draws is always one of these. GUI thread.
#include <QObject>

class CarTemplate : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT)
public:
    using QObject::QObject;
    virtual QString kind() const = 0;
    // False for templates that outlive every controller (the shared now-playing screen).
    virtual bool adoptable() const { return true; }
};
