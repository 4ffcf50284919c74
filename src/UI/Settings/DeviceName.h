#pragma once
// What kind of machine this is, for "This Laptop": read from the firmware's chassis type, never from
// the host name (which the listener may have made personal). Any thread.
#include <QString>

class DeviceName {
public:
    static inline const QString chassisPath = QStringLiteral("/sys/class/dmi/id/chassis_type");

    // "Laptop", "Desktop", "Tablet", else "Computer", from the text of the chassis type file.
    static QString fromChassis(const QString &text);
    // The machine's, read from `path` once per process (a small kernel file, never a disk).
    static QString current();
    static QString read(const QString &path);
};
