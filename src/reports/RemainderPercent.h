#pragma once
// The purchase plan's remainder percentage, shared by the plan window and the web plan.
#include <cstdint>

namespace reports {

// Stock times 100 divided by the yearly consumption, in floating point, rounded to four decimals with
// halves to the even neighbour; a fixed-point result (ten-thousandths). A yearly consumption of 0
// raises Exception "Floating point division by zero" (or "Invalid floating point operation" for a
// stock of 0 too), which ends the whole plan.
int64_t RemainderPercent(int64_t currentQuant, int64_t yearQuant);

}  // namespace reports
