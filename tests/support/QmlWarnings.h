#pragma once
// Records every warning the QML engine prints (a TypeError, a failed binding, console.warn) while it is
// installed, so that a test of screens fails on one instead of passing with it in the log. Chains to the
// handler it replaced, so the text still prints. Under a QtTest runner it also fails the test function
// that is running. GUI thread (the handler itself may run on any thread).
#include <QMessageLogContext>
#include <QMutex>
#include <QStringList>

class QmlWarnings {
public:
    enum class OnWarning { Record, FailTestFunction };
    explicit QmlWarnings(OnWarning on = OnWarning::Record);
    ~QmlWarnings();
    QmlWarnings(const QmlWarnings &) = delete;
    QmlWarnings &operator=(const QmlWarnings &) = delete;

    // Whether a message is the QML engine's: its category, or the address of a QML file it names.
    static bool fromQml(QtMsgType type, const QMessageLogContext &context, const QString &text);
    // The warnings recorded since the last take, each after the QtTest function it came in, if any.
    QStringList take();

private:
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    const OnWarning on_;
    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList texts_;
};
