/*
 * Wraps each bus call in its intent type and emits the resulting action on the service. A directly
 * connected slot runs inside the emit, so the method returns only after that slot has finished.
 */
#include "App/IntentsAdaptor.h"
#include "App/IntentService.h"
#include "Shared/CycleMixIntent.h"
#include "Shared/MuteStemIntent.h"
#include "Shared/NudgeStemIntent.h"
#include "Shared/PlayPauseIntent.h"

IntentsAdaptor::IntentsAdaptor(IntentService *service) : QDBusAbstractAdaptor(service), service_(service) {}

void IntentsAdaptor::CycleMix() { emit service_->actionRequested(CycleMixIntent{}.action()); }

void IntentsAdaptor::NudgeStem(const QString &stem, int steps) {
    emit service_->actionRequested(NudgeStemIntent{stem, steps}.action());
}

void IntentsAdaptor::MuteStem(const QString &stem) { emit service_->actionRequested(MuteStemIntent{stem}.action()); }

void IntentsAdaptor::PlayPause() { emit service_->actionRequested(PlayPauseIntent{}.action()); }
