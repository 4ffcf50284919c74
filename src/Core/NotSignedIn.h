#pragma once
// No token (or no usable server) for an operation that needs one. Any thread.
#include "Core/AppError.h"

class NotSignedIn : public AppError {
public:
    NotSignedIn() : AppError(QStringLiteral("Not signed in to a music server")) {}
};
