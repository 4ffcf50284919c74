#pragma once
// Placeholder reachability monitor: the real one follows QNetworkInformation. GUI thread.
#include <QObject>
#include <functional>
#include <vector>

class Connectivity : public QObject {
    Q_OBJECT
public:
    Connectivity() = default;
    bool online() const { return true; }
    bool unmetered() const { return true; }
    void onChange(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    // Tests: announce a change to every listener, in registration order.
    void announce() { for (auto &l : listeners_) l(); }

private:
    std::vector<std::function<void()>> listeners_;
};
