#pragma once
// The text clipboard as the screens use it: read only when the listener pastes. GUI thread.
#include <QString>
#include <optional>

class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    // The clipboard's text; nothing when it holds none.
    virtual std::optional<QString> text() const = 0;
    virtual void setText(const QString &text) = 0;
    // The system clipboard (QClipboard).
    static ClipboardPort &system();
};
