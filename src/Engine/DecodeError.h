#pragma once
// The error raised by the decoders and the engine; its message is what the listener sees. Any thread.
#include <QString>
#include <stdexcept>

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};
