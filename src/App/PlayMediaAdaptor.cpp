/*
 * Serves play requests from the bus. Resolve answers at once, while Handle postpones its reply,
 * starts a coroutine on the handler and sends the code when that finishes.
 */
#include "App/PlayMediaAdaptor.h"
#include "App/IntentService.h"
#include "System/PlayMediaHandler.h"

#include <QDBusConnection>

PlayMediaAdaptor::PlayMediaAdaptor(IntentService *service) : QDBusAbstractAdaptor(service), service_(service) {}

QString PlayMediaAdaptor::Resolve(const QVariantMap &request, QString &title) {
    const auto [id, name] = PlayMediaHandler::resolve(request);
    title = name;
    return id;
}

int PlayMediaAdaptor::Handle(const QVariantMap &request, const QDBusMessage &message) {
    PlayMediaHandler *handler = service_->playMedia();
    // Once the reply is delayed, the return value of this method is not sent; each path must send
    // its own.
    message.setDelayedReply(true);
    QDBusConnection bus = service_->bus();
    if (!handler) {
        bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("Quavora cannot play requests yet")));
        return 0;
    }
    // The reply leaves when the search and the player are done; the handler outlives the service.
    [](PlayMediaHandler *h, QVariantMap req, QDBusMessage msg, QDBusConnection conn) -> QCoro::Task<> {
        // Handler, message and bus are parameters and not captures, so they live in the
        // coroutine's frame after the lambda itself is gone.
        const int code = co_await h->handle(std::move(req));
        conn.send(msg.createReply(code));
    }(handler, request, message, bus);
    return 0;
}
