#include "UI/Settings/DeviceName.h"

#include <QFile>

QString DeviceName::fromChassis(const QString &text) {
    bool ok = false;
    const int type = text.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Computer");
    switch (type) {
    case 8:  // portable
    case 9:  // laptop
    case 10: // notebook
    case 14: // sub notebook
    case 31: // convertible
    case 32: // detachable
        return QStringLiteral("Laptop");
    case 3:  // desktop
    case 4:  // low profile desktop
    case 5:  // pizza box
    case 6:  // mini tower
    case 7:  // tower
    case 13: // all in one
    case 15: // space-saving
    case 16: // lunch box
    case 35: // mini PC
    case 36: // stick PC
        return QStringLiteral("Desktop");
    case 30:
        return QStringLiteral("Tablet");
    default:
        return QStringLiteral("Computer");
    }
}

QString DeviceName::read(const QString &path) {
    QFile f(path);
    return fromChassis(f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(16)) : QString());
}

QString DeviceName::current() {
    static const QString name = read(chassisPath);
    return name;
}
