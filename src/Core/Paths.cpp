/*
 * Picks each program directory: a fixed name under home() when that isn't empty, else a place from
 * the platform's standard locations. These functions only build paths; the directories are created
 * and tried out by ensure(), which has to succeed before files can be expected to go there.
 */
#include "Core/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Paths {

QString home() { return qEnvironmentVariable("QUAVORA_HOME"); }

static QString under(const QString &leaf, QStandardPaths::StandardLocation loc) {
    const QString h = home();
    if (!h.isEmpty())
        return QDir(h).filePath(leaf);
    return QStandardPaths::writableLocation(loc);
}

QString preferences() { return under(QStringLiteral("Preferences"), QStandardPaths::AppConfigLocation); }
QString appSupport() { return under(QStringLiteral("Application Support"), QStandardPaths::AppDataLocation); }
QString caches() { return under(QStringLiteral("Caches"), QStandardPaths::CacheLocation); }

QString temp() {
    const QString h = home();
    return h.isEmpty() ? QDir::tempPath() : QDir(h).filePath(QStringLiteral("tmp"));
}

// The leaf is added in both cases, unlike in under(), because the generic data location isn't
// specific to one application.
QString group() {
    const QString h = home();
    if (!h.isEmpty())
        return QDir(h).filePath(QStringLiteral("quavora-group"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("quavora-group"));
}

// Stops at the first directory that fails; those handled before it stay created, and `error` names
// the failing one.
bool ensure(QString *error) {
    for (const QString &d : {preferences(), appSupport(), caches(), temp(), group()}) {
        if (!QDir().mkpath(d)) {
            if (error)
                *error = QStringLiteral("cannot create directory %1").arg(d);
            return false;
        }
        // A directory that exists but is read-only is as useless as a missing one.
        QFile probe(QDir(d).filePath(QStringLiteral(".write-probe")));
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("cannot write to directory %1").arg(d);
            return false;
        }
        probe.close();
        probe.remove();
    }
    return true;
}

} // namespace Paths
