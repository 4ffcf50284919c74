#pragma once
// `quavora intent cycle-mix | nudge STEM STEPS | mute STEM | play-pause`: hands one intent to the running
// program. GUI thread of the short-lived client process.
#include "Shared/MixAction.h"

#include <QStringList>
#include <optional>

class IntentClient;

namespace IntentCommand {
inline constexpr int done = 0, badArguments = 1, nobodyAnswered = 2;

// The action the words after "intent" name, or none when they name none.
std::optional<MixAction> parse(const QStringList &words);
// Sends it; messages go to standard error. 0 when the program took it, 2 when nobody answered.
int run(const QStringList &words, IntentClient &client);
} // namespace IntentCommand
