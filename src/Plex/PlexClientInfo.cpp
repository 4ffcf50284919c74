/*
 * Asks the system for the hardware model and the OS version and turns the raw text into the values
 * sent to servers. The text handling takes its input as a parameter, apart from the system calls.
 */
#include "Plex/PlexClientInfo.h"

#include <QSysInfo>
#include <cstring>
#include <sys/utsname.h>

namespace PlexClientInfo {

QString modelFrom(const char *machine, int capacity) {
    // A field filled to its capacity has no zero byte; the search stops at the capacity and the
    // whole array is then the model.
    const auto *end = static_cast<const char *>(std::memchr(machine, 0, size_t(capacity)));
    const int length = end ? int(end - machine) : capacity;
    const QString model = QString::fromUtf8(machine, length); // invalid bytes become U+FFFD
    return model.isEmpty() ? fallbackModel : model;
}

QString deviceModel() {
    utsname info{};
    if (uname(&info) != 0)
        return fallbackModel;
    return modelFrom(info.machine, int(sizeof info.machine));
}

QString osVersionFrom(const QString &text) {
    QString rest = text;
    rest.remove(QStringLiteral("Version "));
    const QStringList pieces = rest.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.front();
}

QString osVersion() {
    QString text = QSysInfo::productVersion();
    if (text.isEmpty() || text == u"unknown")
        text = QSysInfo::kernelVersion();
    return osVersionFrom(text);
}

QString deviceName(const QString &model) { return product + QStringLiteral(" (") + model + u')'; }

} // namespace PlexClientInfo
