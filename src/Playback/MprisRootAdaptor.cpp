/*
 * Passes the desktop's raise request on as the service's raise() signal.
 */
#include "Playback/MprisRootAdaptor.h"
#include "Playback/MprisService.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}

void MprisRootAdaptor::Raise() { emit service_->raise(); }
