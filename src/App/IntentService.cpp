/*
 * Exports one object on the bus with four adaptors as its interfaces and claims the program's
 * name. The two flags record what was obtained, so claim() can be called again and the destructor
 * gives back only what it holds.
 */
#include "App/IntentService.h"
#include "App/AppAdaptor.h"
#include "App/CarAdaptor.h"
#include "App/IntentsAdaptor.h"
#include "App/PlayMediaAdaptor.h"
#include "Core/Log.h"
#include "Shared/IntentClient.h"

namespace {
const QString kTag = QStringLiteral("intents");
}

IntentService::IntentService(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {
    // The adaptors are children of this object, which is how ExportAdaptors finds them and who
    // deletes them.
    new IntentsAdaptor(this);
    new AppAdaptor(this);
    new PlayMediaAdaptor(this);
    new CarAdaptor(this);
}

IntentService::~IntentService() {
    if (owned_)
        bus_.unregisterService(IntentClient::service);
    if (registered_)
        bus_.unregisterObject(IntentClient::path);
}

IntentService::Claim IntentService::claim() {
    if (!bus_.isConnected()) {
        Log::i(kTag, QStringLiteral("no session bus: intents are off"));
        return Claim::noBus;
    }
    // The object goes up before the name, so a caller that sees the name finds the object there.
    if (!registered_) {
        registered_ = bus_.registerObject(IntentClient::path, this, QDBusConnection::ExportAdaptors);
        if (!registered_) {
            Log::e(kTag, QStringLiteral("cannot register the intents object"));
            return Claim::noBus;
        }
    }
    if (!owned_)
        owned_ = bus_.registerService(IntentClient::service);
    return owned_ ? Claim::owned : Claim::taken;
}
