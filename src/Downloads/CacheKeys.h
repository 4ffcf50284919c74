#pragma once
// The media-cache key of every remote media file: the player, the downloads and the car library build
// the same strings, so a file fetched by one is found by the others. Any thread (pure).
#include "Core/SettingEnums.h"
#include "Plex/Track.h"
#include "Stems/StemEntry.h"
#include "Stems/StemFile.h"

#include <QString>

namespace CacheKeys {

// "stem|<entry key>|<file name>|<size>|<quality name>"; the quality is the one actually opened or
// downloaded, not the wish as stored.
QString stem(const StemEntry &entry, const StemFile &file, StemQuality quality);
// "plex|<server prefix><part id>|<part size>"; the prefix is the rating key up to and including its
// first "~" (empty without one); a missing part id or size is written "null".
QString plex(const Track &track);

} // namespace CacheKeys
