#pragma once
// What the current item plays from. Any thread.
#include <QObject>

namespace SourceKinds {
Q_NAMESPACE
enum class SourceKind { None, Stems, Original };
Q_ENUM_NS(SourceKind)
} // namespace SourceKinds

using SourceKinds::SourceKind;
