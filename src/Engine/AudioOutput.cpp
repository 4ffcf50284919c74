/*
 * Checks for a sound device once per call and returns an output either way, so callers need no
 * null test.
 */
#include "Engine/AudioOutput.h"

#include "Core/Log.h"
#include "Engine/DeviceAudioOutput.h"
#include "Engine/NullAudioOutput.h"

std::unique_ptr<AudioOutput> AudioOutput::makeDefault() {
    if (DeviceAudioOutput::deviceAvailable())
        return std::make_unique<DeviceAudioOutput>();
    Log::i(QStringLiteral("audio"), QStringLiteral("No audio output device: playing silently"));
    return std::make_unique<NullAudioOutput>();
}
