#pragma once
// Real-time scheduling through the system's broker (rtkit, over the system D-Bus). Call on the thread itself.

#include <functional>

namespace Realtime {

// Asks the broker to schedule the calling thread round-robin real-time, first capping RLIMIT_RTTIME at the
// broker's limit. Waits at most `timeoutMs` for each answer; false when there is no broker or it refuses.
bool request(int timeoutMs);

// Raises the calling thread's priority as far as the system allows without real-time scheduling: the
// niceness the user's limits permit (RLIMIT_NICE), else what the broker grants as "high priority". Returns
// the niceness reached, 0 when nothing was raised. Not with a stand-in broker (it answers for the system).
int raiseNice(int timeoutMs);

// Stands in for the broker from now on, process-wide (benchmarks that measure with and without real-time
// priority on a machine without rtkit): `grant` runs on the asking thread and answers as the broker
// would. An empty function restores the broker.
void setBroker(std::function<bool()> grant);

} // namespace Realtime
