/*
 * Computes the plan's remainder percentage in floating point and returns it in fixed point,
 * raising the floating-point error messages itself when the yearly consumption is zero.
 */
#include "reports/RemainderPercent.h"

#include "platform/Exception.h"
#include "platform/text/Regional.h"

namespace reports {

int64_t RemainderPercent(int64_t currentQuant, int64_t yearQuant) {
    if (yearQuant == 0)
        throw Exception(currentQuant == 0 ? "Invalid floating point operation" : "Floating point division by zero");
    const double percent = text::QuantToDouble(currentQuant) * 100 / text::QuantToDouble(yearQuant);
    return text::QuantFromDouble(percent, text::Halves::ToEven);
}

}  // namespace reports
