#pragma once
// One audio output as the equaliser and the log see it: a port type and the device's name. Any thread.
#include <QByteArray>
#include <QString>

struct AudioPort {
    QString portType; // one of the AudioPort::* type identifiers below
    QString portName; // the sound server's description of the device
    QByteArray id;    // the sound server's device id

    // Port type identifiers (stored in "eq.json"; never change them).
    static inline const QString builtInSpeaker = QStringLiteral("BuiltInSpeaker");
    static inline const QString builtInReceiver = QStringLiteral("BuiltInReceiver");
    static inline const QString headphones = QStringLiteral("Headphones");
    static inline const QString lineOut = QStringLiteral("LineOut");
    static inline const QString bluetoothA2DP = QStringLiteral("BluetoothA2DP");
    static inline const QString bluetoothLE = QStringLiteral("BluetoothLE");
    static inline const QString bluetoothHFP = QStringLiteral("BluetoothHFP");
    static inline const QString usbAudio = QStringLiteral("USBAudio");
    static inline const QString hdmi = QStringLiteral("HDMI");
    static inline const QString airPlay = QStringLiteral("AirPlay");
    static inline const QString carAudio = QStringLiteral("CarAudio");
    static inline const QString other = QStringLiteral("Other");

    // The port type of a sound-server device id (PulseAudio/PipeWire sink names, ALSA device names),
    // optionally followed by '#' and the sink's active port name.
    static QString typeForDeviceId(const QByteArray &deviceId);

    friend bool operator==(const AudioPort &, const AudioPort &) = default;
};
