/*
 * Answers the desktop's property reads from the service's last published state and passes its
 * commands on as the service's signals. Nothing is changed here: a setter or method only emits a
 * request, and a new value is readable once the player has handed it back through publish() or
 * setVolume().
 */
#include "Playback/MprisPlayerAdaptor.h"
#include "Playback/MprisService.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const { return service_->state().status(); }
QString MprisPlayerAdaptor::loopStatus() const { return service_->state().loop; }
void MprisPlayerAdaptor::setLoopStatus(const QString &value) { emit service_->loopRequested(value); }
double MprisPlayerAdaptor::rate() const { return service_->state().rate; }
bool MprisPlayerAdaptor::shuffle() const { return service_->state().shuffle; }
void MprisPlayerAdaptor::setShuffle(bool value) { emit service_->shuffleRequested(value); }
QVariantMap MprisPlayerAdaptor::metadata() const {
    // The reference points into the service's state and is used at once; without an item the map
    // is empty.
    const auto &item = service_->state().item;
    return item ? item->metadata() : QVariantMap();
}
double MprisPlayerAdaptor::volume() const { return service_->volume(); }
void MprisPlayerAdaptor::setVolume(double value) { emit service_->volumeRequested(value); }
// The service counts milliseconds and MPRIS microseconds, so 1500 becomes 1500000.
qlonglong MprisPlayerAdaptor::position() const { return qlonglong(service_->positionMs()) * 1000; }
double MprisPlayerAdaptor::minimumRate() const { return std::min(rate(), 1.0); }
double MprisPlayerAdaptor::maximumRate() const { return std::max(rate(), 1.0); }
bool MprisPlayerAdaptor::canGoNext() const { return service_->state().canGoNext; }
bool MprisPlayerAdaptor::canGoPrevious() const { return service_->state().canGoPrevious; }
bool MprisPlayerAdaptor::canSeek() const { return service_->state().canSeek; }

void MprisPlayerAdaptor::Next() { emit service_->next(); }
void MprisPlayerAdaptor::Previous() { emit service_->previous(); }
void MprisPlayerAdaptor::Pause() { emit service_->pause(); }
void MprisPlayerAdaptor::PlayPause() { emit service_->playPause(); }
void MprisPlayerAdaptor::Stop() { emit service_->stop(); }
void MprisPlayerAdaptor::Play() { emit service_->play(); }
// The offset stays in microseconds, unlike position(), which converts.
void MprisPlayerAdaptor::Seek(qlonglong offset) { emit service_->seek(offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position) {
    emit service_->setPosition(trackId.path(), position);
}
