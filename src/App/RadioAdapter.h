#pragma once
// The web radio screen's port over the app's one internet radio player. GUI thread.
#include "UI/Components/services/RadioPort.h"

#include <QPointer>

class WebRadio;

class RadioAdapter final : public RadioPort {
    Q_OBJECT
public:
    explicit RadioAdapter(WebRadio *radio, QObject *parent = nullptr);
    std::optional<WebStation> station() const override;
    bool playing() const override;
    void play(const WebStation &station) override;
    void toggle() override;
    void stop() override;

private:
    QPointer<WebRadio> radio_;
};
