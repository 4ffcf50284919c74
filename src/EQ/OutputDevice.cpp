/*
 * Reduces a system port to the type and name that identify it, sorts port types into kinds and
 * picks the text to show. The description is not written to JSON, so a built-in speaker read back
 * is labelled "Speakers" until of() builds it from a port again.
 */
#include "EQ/OutputDevice.h"

OutputDevice OutputDevice::speaker() { return OutputDevice{AudioPort::builtInSpeaker, QString()}; }

DeviceKind OutputDevice::kindOf(const QString &t) {
    if (t == AudioPort::builtInSpeaker || t == AudioPort::builtInReceiver)
        return DeviceKind::speaker;
    if (t == AudioPort::headphones || t == AudioPort::lineOut)
        return DeviceKind::wired;
    if (t == AudioPort::bluetoothA2DP || t == AudioPort::bluetoothLE || t == AudioPort::bluetoothHFP)
        return DeviceKind::bluetooth;
    if (t == AudioPort::usbAudio)
        return DeviceKind::usb;
    if (t == AudioPort::hdmi || t == AudioPort::airPlay)
        return DeviceKind::hdmi;
    if (t == AudioPort::carAudio)
        return DeviceKind::car;
    return DeviceKind::other;
}

OutputDevice OutputDevice::of(const AudioPort &port) {
    // The receiver takes the speaker's type and empty name here, so a profile linked to one
    // matches the other. The port's own name goes to the description, which equality and the hash
    // ignore.
    if (kindOf(port.portType) == DeviceKind::speaker) {
        OutputDevice d = speaker();
        d.description = port.portName.trimmed();
        return d;
    }
    // The name is kept untrimmed because it is part of the identity; label() trims only to test
    // for blank.
    return OutputDevice{port.portType, port.portName};
}

QString OutputDevice::label() const {
    const bool blank = name.trimmed().isEmpty();
    switch (kind()) {
    case DeviceKind::speaker:
        return description.trimmed().isEmpty() ? QStringLiteral("Speakers") : description;
    case DeviceKind::wired:
        // The exact name "Headphones" counts as no name; "headphones" would be shown unchanged.
        return blank || name == QLatin1String("Headphones") ? QStringLiteral("Wired Headphones") : name;
    case DeviceKind::bluetooth:
        return blank ? QStringLiteral("Bluetooth") : name;
    case DeviceKind::usb:
        return blank ? QStringLiteral("Usb") : name;
    case DeviceKind::hdmi:
        return blank ? QStringLiteral("Hdmi") : name;
    case DeviceKind::car:
        return blank ? QStringLiteral("Car") : name;
    case DeviceKind::other:
        break;
    }
    return blank ? QStringLiteral("Other") : name;
}

QJsonObject OutputDevice::toJson() const {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("name"), name}};
}

std::optional<OutputDevice> OutputDevice::fromJson(const QJsonValue &v) {
    const QJsonObject o = v.toObject();
    const QJsonValue t = o.value(QStringLiteral("type")), n = o.value(QStringLiteral("name"));
    // An empty name must pass, since the built-in speaker is stored with one.
    if (!v.isObject() || !t.isString() || !n.isString())
        return std::nullopt;
    return OutputDevice{t.toString(), n.toString()};
}
