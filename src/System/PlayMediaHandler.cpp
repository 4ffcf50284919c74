/*
 * Turns a play request into one library search and hands the songs found to the player. handle()
 * takes the term from the request and play() does the rest; a miss or a standard exception becomes
 * a message through report and a false result.
 */
#include "System/PlayMediaHandler.h"

#include "Core/ShortText.h"
#include "System/CarLibrary.h"

QString PlayMediaHandler::term(const QVariantMap &request, bool handling) {
    QStringList keys{QStringLiteral("mediaName"), QStringLiteral("artistName"), QStringLiteral("albumName")};
    if (handling)
        keys << QStringLiteral("itemTitle");
    for (const QString &key : keys)
        if (request.contains(key))
            return ShortText::clip(request.value(key).toString(), maxTermLength);
    return {};
}

std::pair<QString, QString> PlayMediaHandler::resolve(const QVariantMap &request) {
    const QString t = term(request, false);
    return {QStringLiteral("search:") + t, t.isEmpty() ? QStringLiteral("Downloads") : t};
}

QCoro::Task<int> PlayMediaHandler::handle(QVariantMap request) {
    const QString t = term(request, true);
    const bool shuffle = request.value(QStringLiteral("playShuffled")).toBool();
    const bool played = co_await play(t, shuffle);
    co_return played ? success : failure;
}

QCoro::Task<bool> PlayMediaHandler::play(QString term, bool shuffle) {
    QString message;
    try {
        const std::optional<Resolved> found = co_await library_->resolveSearch(term);
        if (found) {
            // Either side can turn shuffle on: the request, or the search result itself.
            player_.playTracks(found->tracks, found->start, shuffle || found->shuffle);
            co_return true;
        }
        message = term.isEmpty() ? QStringLiteral("Nothing downloaded yet")
                                 : QStringLiteral("Nothing found for \u201C") + term + QStringLiteral("\u201D");
    } catch (const std::exception &e) {
        message = CarLibrary::failureText(e);
    }
    // Reached by a miss and by a caught exception alike; a successful start has already returned.
    player_.report(message);
    co_return false;
}
