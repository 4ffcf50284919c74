/*
 * While an object lives, it is Qt's message handler for the whole process: QML warnings are stored
 * under a lock, and every message goes on to the earlier handler if there was one. The handler is
 * a static function, so it reaches the object through g_current, which limits use to one instance
 * at a time.
 */
#include "support/QmlWarnings.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>

namespace {
QmlWarnings *g_current = nullptr;
} // namespace

QmlWarnings::QmlWarnings(OnWarning on) : on_(on) {
    Q_ASSERT(!g_current);
    g_current = this;
    previous_ = qInstallMessageHandler(&QmlWarnings::onMessage);
}

QmlWarnings::~QmlWarnings() {
    qInstallMessageHandler(previous_);
    g_current = nullptr;
}

bool QmlWarnings::fromQml(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // Debug and info output never counts, even when it comes from a QML file.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("qml") || category == QLatin1String("js") ||
        category.startsWith(QLatin1String("qt.qml")))
        return true;
    const QLatin1String file(context.file ? context.file : "");
    if (file.endsWith(QLatin1String(".qml")))
        return true;
    // The engine's own warnings carry the file's address and line in the text.
    static const QRegularExpression qmlPlace(QStringLiteral("\\.qml:\\d+"));
    // "Main.qml:12: TypeError" matches; a bare "Main.qml" without a line number does not.
    return qmlPlace.match(text).hasMatch();
}

QStringList QmlWarnings::take() {
    QMutexLocker lock(&mutex_);
    return std::exchange(texts_, {});
}

void QmlWarnings::onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    QmlWarnings *self = g_current;
    if (!self)
        return;
    if (fromQml(type, context, text)) {
        const char *function = QTest::currentTestFunction();
        {
            // The lock ends with this block, so a message logged by qFail or the earlier handler
            // can re-enter without deadlocking.
            QMutexLocker lock(&self->mutex_);
            self->texts_ << (function ? QString::fromLatin1(function) + QStringLiteral("(): ") + text : text);
        }
        if (self->on_ == OnWarning::FailTestFunction && function)
            QTest::qFail(qPrintable(QStringLiteral("a QML warning: ") + text), __FILE__, __LINE__);
    }
    if (self->previous_)
        self->previous_(type, context, text);
}
