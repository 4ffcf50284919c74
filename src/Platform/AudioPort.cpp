#include "Platform/AudioPort.h"

namespace {

// Substrings of a device id, in the order they are tried; the first match names the port type.
struct Rule {
    const char *needle;
    const QString *type;
};

const Rule kRules[] = {
    // Bluetooth: PulseAudio "bluez_sink.<addr>.<profile>", PipeWire "bluez_output.<addr>.<n>".
    {"bluez_sink.", nullptr}, // resolved by profile below
    {"bluez_output.", nullptr},
    {"bluez", &AudioPort::bluetoothA2DP},
    {"hdmi", &AudioPort::hdmi},
    {"displayport", &AudioPort::hdmi},
    {"raop", &AudioPort::airPlay}, // network speakers announced by the sound server
    {"airplay", &AudioPort::airPlay},
    {"usb", &AudioPort::usbAudio},
    {"headphone", &AudioPort::headphones},
    {"headset", &AudioPort::headphones},
    {"iec958", &AudioPort::lineOut},
    {"spdif", &AudioPort::lineOut},
    {"lineout", &AudioPort::lineOut},
    {"line-out", &AudioPort::lineOut},
    {"earpiece", &AudioPort::builtInReceiver},
    {"alsa_output.pci-", &AudioPort::builtInSpeaker},
    {"alsa_output.platform-", &AudioPort::builtInSpeaker},
    {"analog", &AudioPort::builtInSpeaker},
    {"speaker", &AudioPort::builtInSpeaker},
    {"sysdefault", &AudioPort::builtInSpeaker},
    {"hw:", &AudioPort::builtInSpeaker},
};

} // namespace

QString AudioPort::typeForDeviceId(const QByteArray &deviceId) {
    const QByteArray id = deviceId.toLower();
    for (const Rule &r : kRules) {
        if (!id.contains(r.needle))
            continue;
        if (r.type)
            return *r.type;
        // Hands-free and headset profiles carry the microphone link; everything else is the media profile.
        const bool handsFree = id.contains("head_unit") || id.contains("handsfree") || id.contains("headset") ||
                               id.contains("hfp") || id.contains("hsp");
        return handsFree ? bluetoothHFP : bluetoothA2DP;
    }
    return other;
}
