#pragma once
// The work was cancelled through its CancelToken; callers usually drop it silently. Any thread.
#include "Core/AppError.h"

class CancelledError : public AppError {
public:
    CancelledError() : AppError(QStringLiteral("Cancelled")) {}
};
