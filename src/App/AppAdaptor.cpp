/*
 * Relays a D-Bus Show call as the service's showRequested signal.
 */
#include "App/AppAdaptor.h"
#include "App/IntentService.h"

AppAdaptor::AppAdaptor(IntentService *service) : QDBusAbstractAdaptor(service), service_(service) {}

void AppAdaptor::Show() { emit service_->showRequested(); }
