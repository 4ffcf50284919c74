#pragma once
// The now-playing screen's output button: a symbol for the kind of output and its label, with the
// equaliser's profile when one shapes the sound. Any thread (pure).
#include "EQ/EqProfile.h"
#include "EQ/OutputDevice.h"

#include <QString>
#include <optional>

struct RouteLabel {
    QString symbol;
    QString text;

    // " · EQ" when the profile is named like the output, " · <profile>" otherwise; nothing with the
    // equaliser off or no profile active.
    static RouteLabel of(const OutputDevice &device, bool eqEnabled, const std::optional<EqProfile> &active);
    static QString symbolOf(DeviceKind kind);

    bool operator==(const RouteLabel &) const = default;
};
