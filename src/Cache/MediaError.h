#pragma once
// The errors of the media cache, worded for the listener. Any thread.
#include "Core/AppError.h"

class MediaError : public AppError {
public:
    using AppError::AppError;
};
