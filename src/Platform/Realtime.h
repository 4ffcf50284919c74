#pragma once
// Real-time scheduling through the system's broker (rtkit, over the system D-Bus). Call on the thread itself.

#include <functional>

namespace Realtime {

// Asks the broker to schedule the calling thread round-robin real-time, first capping RLIMIT_RTTIME at the
// broker's limit. Waits at most `timeoutMs` for each answer; false when there is no broker or it refuses.
bool request(int timeoutMs);

// Stands in for the broker from now on, process-wide (benchmarks that measure with and without real-time
// priority on a machine without rtkit): `grant` runs on the asking thread and answers as the broker
// would. An empty function restores the broker.
void setBroker(std::function<bool()> grant);

} // namespace Realtime
