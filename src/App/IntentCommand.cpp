/*
 * Turns the words of a shell command into a MixAction and sends it through the client. parse()
 * only judges the words; run() prints the messages and picks the exit code, so bad words never
 * reach the bus.
 */
#include "App/IntentCommand.h"
#include "Core/Lenient.h"
#include "Shared/IntentClient.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace IntentCommand {

std::optional<MixAction> parse(const QStringList &words) {
    if (words.isEmpty())
        return std::nullopt;
    const QString &verb = words.first();
    // The word count must match exactly, so extra words are refused and not ignored.
    if (verb == u"cycle-mix" && words.size() == 1)
        return MixAction::cycle();
    if (verb == u"play-pause" && words.size() == 1)
        return MixAction::playPause();
    if (verb == u"mute" && words.size() == 2 && !words[1].isEmpty())
        return MixAction::mute(words[1]);
    if (verb == u"nudge" && words.size() == 3 && !words[1].isEmpty()) {
        // Parsed as 64 bits and then clamped, so 5000000000 becomes 2147483647 and doesn't wrap; a
        // word that is no number fails the whole command.
        const auto steps = lenient::parseInt64(words[2]);
        if (!steps)
            return std::nullopt;
        // The bus carries 32 bits; the program keeps a nudge within ten steps anyway.
        return MixAction::nudge(words[1], int(std::clamp<qint64>(*steps, INT_MIN, INT_MAX)));
    }
    return std::nullopt;
}

int run(const QStringList &words, IntentClient &client) {
    const auto action = parse(words);
    if (!action) {
        std::fputs("usage: quavora intent cycle-mix | nudge STEM STEPS | mute STEM | play-pause\n", stderr);
        return badArguments;
    }
    if (!client.send(*action)) {
        std::fprintf(stderr, "quavora: Quavora isn't running and couldn't be started (%s)\n",
                     qPrintable(client.lastError()));
        return nobodyAnswered;
    }
    return done;
}

} // namespace IntentCommand
