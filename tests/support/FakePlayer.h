#pragma once
// A player port driven by the test. Test thread.
#include "UI/PlayerPort.h"

class FakePlayer final : public PlayerPort {
public:
    using PlayerPort::PlayerPort;
    QString currentKey() const override { return key_; }
    QString currentThumb() const override { return thumb_; }
    bool playWhenReady() const override { return playing_; }
    bool karaoke() const override { return karaoke_; }

    void setCurrent(const QString &key, const QString &thumb = {}) {
        if (key == key_ && thumb == thumb_)
            return;
        key_ = key;
        thumb_ = thumb;
        emit currentChanged();
    }
    void setPlayWhenReady(bool on) {
        if (on != playing_) {
            playing_ = on;
            emit playWhenReadyChanged();
        }
    }
    void setKaraoke(bool on) {
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }
    void report(const QString &text) { emit message(text); }

private:
    QString key_, thumb_;
    bool playing_ = false, karaoke_ = false;
};
