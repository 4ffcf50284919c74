#pragma once
// Real-time scheduling through the system's broker (rtkit, over the system D-Bus). Call on the thread itself.

namespace Realtime {

// Asks the broker to schedule the calling thread round-robin real-time, first capping RLIMIT_RTTIME at the
// broker's limit. Waits at most `timeoutMs` for each answer; false when there is no broker or it refuses.
bool request(int timeoutMs);

} // namespace Realtime
