#pragma once
// The error raised by the decoders and the engine; its message is what the listener sees. Any thread.
#include "Core/AppError.h"

class DecodeError : public AppError {
public:
    using AppError::AppError;

    // The listener-facing text of any error, with the query of every URL in it removed (tokens live
    // there). An empty text for a null pointer.
    static QString textOf(const std::exception_ptr &error);
    static QString withoutQuery(const QString &text);
};
