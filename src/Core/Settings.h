#pragma once
// Placeholder settings store: the typed store with the keychain replaces it. GUI thread.
#include <QObject>
#include <QStringList>
#include <functional>

class Settings : public QObject {
    Q_OBJECT
public:
    Settings() = default;
    int cacheLimitGb() const { return 10; }
    void onChange(const QStringList &keys, std::function<void()> fn) { (void)keys; listeners_.push_back(std::move(fn)); }

private:
    std::vector<std::function<void()>> listeners_;
};
