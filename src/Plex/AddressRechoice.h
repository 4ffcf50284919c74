#pragma once
// Keeps the stored Plex servers reachable: re-chooses each one's address among its known connections
// and the account's, and merges the account's servers into the stored list. GUI thread.
#include "Plex/PlexResource.h"
#include "Plex/ServerSet.h"

#include <QCoro/QCoroTask>
#include <atomic>
#include <memory>
#include <optional>

class PlexServer;

class AddressRechoice {
public:
    // What an account sync stored: servers that answered, and servers that did not.
    struct Synced {
        int saved = 0;
        int unreachable = 0;
    };

    explicit AddressRechoice(const ServerSet &servers) : servers_(servers) {}
    ~AddressRechoice() { state_->gone = true; }
    AddressRechoice(const AddressRechoice &) = delete;
    AddressRechoice &operator=(const AddressRechoice &) = delete;

    // Re-chooses the address of every stored Plex server with a token, one server after another: its
    // known addresses are probed, the account asked for fresh ones when none answers or none are known,
    // and a change is written to the record as stored now. True when a stored address changed; false at
    // once while another run is under way. `reason` only names the run in the log. Never fails. A run
    // that outlives its owner ends with false at its next step and stores nothing.
    QCoro::Task<bool> reroute(QString reason);
    // Adds or updates one stored server per account server that answers a probe, in the account's
    // order; never removes or reorders. Fails when the account's server list cannot be read.
    QCoro::Task<Synced> syncAccount(QString token);

private:
    // One account server that answered: the address that did, and its music sections (maybe none).
    struct Hit {
        PlexResource res;
        QString url;
        QList<MusicSection> secs;
    };
    QCoro::Task<std::optional<Hit>> reach(std::shared_ptr<PlexServer> probe, PlexResource res,
                                          QString accountToken) const;

    // Shared with a running re-choice, which nobody awaits: it may outlive its owner, whose going it
    // learns here after each wait.
    struct State {
        std::atomic<bool> rerouting{false}; // a re-choice is under way
        bool gone = false;                  // the owner was destroyed
    };
    const ServerSet &servers_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};
