#pragma once
// The queue's repeat setting, stored as its case name ("Off", "All", "One"). Any thread.
#include <QObject>

namespace RepeatModes {
Q_NAMESPACE
// Off stops after the last item; All wraps to the first; One plays the current item again when it ends.
enum class RepeatMode { Off, All, One };
Q_ENUM_NS(RepeatMode)
} // namespace RepeatModes

using RepeatModes::RepeatMode;
