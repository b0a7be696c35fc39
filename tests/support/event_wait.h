// How long a test waits for what another thread, a process or a real-time
// sink must do before it calls that a failure. Far past what a sanitized
// build takes on a loaded two-core machine: a test that passes never spends
// it, so it can be generous.
#pragma once

#include <chrono>

namespace qz::testing {

inline constexpr std::chrono::seconds kEventWaitLimit{60};

}  // namespace qz::testing
