/*
 * Relays both D-Bus calls through one service signal, carRequested: true for Connect, false for
 * Disconnect.
 */
#include "App/CarAdaptor.h"
#include "App/IntentService.h"

CarAdaptor::CarAdaptor(IntentService *service) : QDBusAbstractAdaptor(service), service_(service) {}

void CarAdaptor::Connect() { emit service_->carRequested(true); }

void CarAdaptor::Disconnect() { emit service_->carRequested(false); }
