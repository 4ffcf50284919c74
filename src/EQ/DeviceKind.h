#pragma once
// The kind of an audio output, as the equaliser groups and labels them. Any thread.

enum class DeviceKind { speaker, wired, bluetooth, usb, hdmi, car, other };
