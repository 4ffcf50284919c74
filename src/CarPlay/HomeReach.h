#pragma once
// Placeholder home-network probe. `last` is read from any thread under `stamp`.
#include "Core/UnfairLock.h"
#include <QObject>

class Settings;
class Connectivity;

class HomeReach : public QObject {
    Q_OBJECT
public:
    HomeReach(Settings *settings, Connectivity *net) : settings_(settings), net_(net) {}
    bool last() {
        UnfairGuard g(stamp);
        return last_;
    }
    UnfairLock stamp;

private:
    Settings *settings_;
    Connectivity *net_;
    bool last_ = true;
};
