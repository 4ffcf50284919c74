/*
 * Turns exceptions into text fit to show, with URL queries cut out.
 */
#include "Engine/DecodeError.h"

#include <QRegularExpression>

QString DecodeError::withoutQuery(const QString &text) {
    // Group 1 keeps the scheme up to the first ? or #; the rest goes, up to the next whitespace,
    // fragments included.
    static const QRegularExpression url(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://[^\s?#]*)[?#][^\s]*)"));
    QString out = text;
    out.replace(url, QStringLiteral("\\1"));
    return out;
}

QString DecodeError::textOf(const std::exception_ptr &error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return withoutQuery(e.message());
    } catch (const std::exception &e) {
        return withoutQuery(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return {};
}
