#pragma once
// Program directories. Any thread (values are fixed after the first call).
#include <QString>

namespace Paths {
// Root override for tests and portable runs; empty when $QUAVORA_HOME is not set.
QString home();
QString preferences(); // the settings file ("settings.json")
QString appSupport();  // Application Support: stores of the player, stems, downloads, cache
QString caches();      // Caches: log, http response cache, art, lyrics
QString temp();        // exported files
QString group();       // the directory shared with the widget extension
// Creates the directories above; false with a reason when one cannot be made or written.
bool ensure(QString *error);
}
