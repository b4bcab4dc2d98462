// SPDX-License-Identifier: MIT
// The hook's counts.
#include "cpu/cpu_state.h"

#include <cstring>

void ClearUnimplementedCounts(Machine& m) { std::memset(m.UnimplementedCounts, 0, sizeof m.UnimplementedCounts); }
