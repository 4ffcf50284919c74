#pragma once
// The errors of the media cache, worded for the listener. Any thread.
#include "Core/AppError.h"

#include <QUrl>

class MediaError : public AppError {
public:
    using AppError::AppError;

    // "HTTP <status> fetching media from <host>[:<port>]<path>"
    static MediaError httpStatus(int status, const QUrl &url);
    // Host ("?" when none), ":" and the port when the URL names one, and the decoded path; never the
    // query, which may carry a token.
    static QString where(const QUrl &url);
};
