/*
 * Turns a kind of export failure into its message text once, at construction, and keeps the kind
 * beside it.
 */
#include "System/BackupError.h"

namespace {
QString messageOf(BackupError::Kind kind) {
    switch (kind) {
    case BackupError::Kind::notAnExport:
        return QStringLiteral("That file isn't a Quavora export.");
    case BackupError::Kind::newerVersion:
        return QStringLiteral("That export is from a newer version of Quavora.");
    }
    // Only an unlisted kind gets here.
    return {};
}
} // namespace

BackupError::BackupError(Kind kind) : AppError(messageOf(kind)), kind_(kind) {}
