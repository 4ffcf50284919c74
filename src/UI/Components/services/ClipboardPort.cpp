/*
 * Backs the port with Qt's application clipboard through one shared, stateless object, so a
 * QGuiApplication must exist before text is read or set.
 */
#include "UI/Components/services/ClipboardPort.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
class SystemClipboard final : public ClipboardPort {
public:
    std::optional<QString> text() const override {
        const QString t = QGuiApplication::clipboard()->text();
        // An empty string counts as no text, so callers get nullopt and never an empty value.
        if (t.isEmpty())
            return std::nullopt;
        return t;
    }
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};
} // namespace

ClipboardPort &ClipboardPort::system() {
    static SystemClipboard clipboard;
    return clipboard;
}
