#pragma once
// Why a file that reads as JSON is still refused as a backup, with the text the listener sees. Any thread.
#include "Core/AppError.h"

class BackupError : public AppError {
public:
    enum class Kind { notAnExport, newerVersion };

    explicit BackupError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};
