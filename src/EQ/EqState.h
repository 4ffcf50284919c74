#pragma once
// The equaliser's persisted state, the content of "eq.json". Pure value; any thread.
#include "EQ/EqProfile.h"
#include "EQ/OutputDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct EqState {
    bool enabled = true;
    bool automatic = true; // the profile follows the output device
    std::optional<QString> manualId;
    QString defaultId = QStringLiteral("flat");
    bool antiClip = true;
    QList<EqProfile> profiles = {EqProfile::flat()};
    QList<OutputDevice> seenDevices; // newest first-seen first

    // How many devices are remembered.
    static constexpr int maxSeenDevices = 24;

    // The state of a first run: Flat and "Small Speaker Tune" linked to the built-in speaker.
    static EqState firstRun();

    QByteArray encode() const;
    // Lenient per key; nullopt when the text is not a JSON object.
    static std::optional<EqState> decode(const QByteArray &json);

    friend bool operator==(const EqState &, const EqState &) = default;
};
