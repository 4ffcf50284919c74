#pragma once
// One state of the device's network as Connectivity applies it. Any thread.

struct NetworkPath {
    bool satisfied = true;    // some network is up (a local network without internet counts)
    bool expensive = false;   // metered: cellular, a personal hotspot, or marked so by the system
    bool constrained = false; // the system asks apps to save data

    bool operator==(const NetworkPath &) const = default;
};
