#pragma once
// An error whose only content is its message for the listener. Any thread.
#include "Core/AppError.h"

class PlainError : public AppError {
public:
    using AppError::AppError;
};
