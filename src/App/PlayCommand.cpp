/*
 * Turns command line words into a request map, calls the running program over the bus and waits
 * for its answer. parse() rejects bad words before the bus is touched, and run() reduces the reply
 * to an exit code.
 */
#include "App/PlayCommand.h"
#include "Shared/IntentClient.h"

#include <QDBusMessage>
#include <cstdio>

namespace PlayCommand {

// No words give an empty map, which is a valid request and not an error.
std::optional<QVariantMap> parse(const QStringList &words) {
    QVariantMap request;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        QString key;
        if (w == u"--name")
            key = QStringLiteral("mediaName");
        else if (w == u"--artist")
            key = QStringLiteral("artistName");
        else if (w == u"--album")
            key = QStringLiteral("albumName");
        else if (w == u"--shuffle") {
            // Repeating this flag is harmless, while a repeated name, artist or album is refused
            // below.
            request.insert(QStringLiteral("playShuffled"), true);
            continue;
        } else
            return std::nullopt;
        if (i + 1 >= words.size() || request.contains(key))
            return std::nullopt;
        // The next word is taken as it stands and skipped, so "--name --shuffle" looks for the
        // title "--shuffle".
        request.insert(key, words[++i]);
    }
    return request;
}

int run(const QStringList &words, QDBusConnection bus) {
    const auto request = parse(words);
    if (!request) {
        std::fputs("usage: quavora play [--name TITLE] [--artist ARTIST] [--album ALBUM] [--shuffle]\n", stderr);
        return notPlayed;
    }
    if (!bus.isConnected()) {
        std::fputs("quavora: Quavora isn't running (no session bus)\n", stderr);
        return nobodyAnswered;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        IntentClient::service, IntentClient::path, QStringLiteral("org.quavora.PlayMedia1"), QStringLiteral("Handle"));
    message.setArguments({*request});
    const QDBusMessage reply = IntentClient::callStarting(bus, message, timeoutMs);
    // A reply without arguments counts as no answer, which also keeps first() below from reading
    // an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "quavora: Quavora isn't running and couldn't be started (%s)\n",
                     qPrintable(reply.errorMessage()));
        return nobodyAnswered;
    }
    // Code 4 means playback started; another code gives notPlayed.
    return reply.arguments().first().toInt() == 4 ? played : notPlayed;
}

} // namespace PlayCommand
