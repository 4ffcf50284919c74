/*
 * Builds the output button's symbol and text from a device and the active profile. Wired and
 * Bluetooth outputs share one symbol, and an unmatched kind gets the loudspeaker.
 */
#include "EQ/RouteLabel.h"

QString RouteLabel::symbolOf(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::speaker:
        return QStringLiteral("desktopcomputer");
    case DeviceKind::wired:
    case DeviceKind::bluetooth:
        return QStringLiteral("headphones");
    case DeviceKind::usb:
        return QStringLiteral("cable.connector");
    case DeviceKind::hdmi:
        return QStringLiteral("airplayaudio");
    case DeviceKind::car:
        return QStringLiteral("car.fill");
    case DeviceKind::other:
        break;
    }
    return QStringLiteral("hifispeaker");
}

RouteLabel RouteLabel::of(const OutputDevice &device, bool eqEnabled, const std::optional<EqProfile> &active) {
    RouteLabel r{symbolOf(device.kind()), device.label()};
    if (eqEnabled && active) {
        // Avoids showing the same word twice: "Speakers" with a profile "speakers" gives "Speakers
        // · EQ", with "Flat" it gives "Speakers · Flat".
        if (r.text.compare(active->name, Qt::CaseInsensitive) == 0)
            r.text += QStringLiteral(" · EQ");
        else
            r.text += QStringLiteral(" · ") + active->name;
    }
    return r;
}
