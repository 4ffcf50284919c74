#pragma once
// The car display's navigation: a root template, a stack pushed over it and at most one presented
// template (an alert). Completions run once the change is made. GUI thread.
#include "System/CarTemplate.h"

#include <QList>
#include <QPointer>
#include <functional>

class CarInterfaceController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *root READ rootObject NOTIFY changed)
    Q_PROPERTY(QObject *top READ topObject NOTIFY changed)
    Q_PROPERTY(QObject *presented READ presentedObject NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
public:
    using Done = std::function<void()>;
    using QObject::QObject;

    // Templates without a parent become the controller's and go when they leave it.
    void setRoot(CarTemplate *root, bool animated, Done done = {});
    void push(CarTemplate *t, bool animated, Done done = {});
    Q_INVOKABLE void pop(bool animated = true) { pop(animated, {}); }
    void pop(bool animated, Done done);
    void present(CarTemplate *t, bool animated, Done done = {});
    void dismiss(bool animated, Done done = {});

    CarTemplate *root() const { return root_; }
    // The pushed template on top, else the root.
    CarTemplate *top() const { return stack_.isEmpty() ? root_.data() : stack_.last().data(); }
    CarTemplate *presented() const { return presented_; }
    int depth() const { return int(stack_.size()); }
    const QList<QPointer<CarTemplate>> &stack() const { return stack_; }

    QObject *rootObject() const { return root(); }
    QObject *topObject() const { return top(); }
    QObject *presentedObject() const { return presented(); }

signals:
    void changed();

private:
    void adopt(CarTemplate *t);
    void release(CarTemplate *t);

    QPointer<CarTemplate> root_;
    QList<QPointer<CarTemplate>> stack_;
    QPointer<CarTemplate> presented_;
};
