#pragma once
// An HTTP answer outside 200 to 299 (`code` is its status; 0 when the answer was not HTTP), or a
// forced-offline request without a stored answer (504). Any thread.
#include "Core/AppError.h"

class HttpError : public AppError {
public:
    HttpError(int code, QString message) : AppError(std::move(message)), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};
