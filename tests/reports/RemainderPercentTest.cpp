/*
 * Pins reports::RemainderPercent on fixed-point inputs scaled by 10000, as the case comments show:
 * 10000 of 30000 is 1 of 3, giving 333333, that is 33,3333 percent, rounded to four decimals with
 * exact halves going to the even neighbour.
 */
#include "reports/RemainderPercent.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

namespace {

TEST(RemainderPercentTest, RoundsToFourDecimalsHalvesToEven) {
    struct Case {
        int64_t current, year, percent;
    };
    const Case cases[] = {
        {10000, 30000, 333333},     // 1 of 3: 33.3333
        {50000, 40000, 1250000},    // 5 of 4: 125
        {125000, 100000, 1250000},  // 12.5 of 10
        {20000, 30000, 666667},     // 2 of 3: 66.6667
        {1, 1600000, 1},            // 0.0001 of 160: 0.0000625 -> 0.0001
        {-10000, 30000, -333333},
        {0, 10000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reports::RemainderPercent(c.current, c.year), c.percent) << c.current << '/' << c.year;
}

TEST(RemainderPercentTest, ExactHalvesGoToTheEvenNeighbourAndHugeQuotientsFail) {
    // 0.00005 percent is exactly half a unit of the last kept decimal, so it rounds to the even 0,
    // while 0.00015 rounds to 2.
    EXPECT_EQ(reports::RemainderPercent(1, 2000000), 0);   // 0.00005
    EXPECT_EQ(reports::RemainderPercent(3, 2000000), 2);   // 0.00015
    EXPECT_EQ(reports::RemainderPercent(999999999999990000, 1000000), 999999999999990000);
    // With a yearly value of 1 the same current gives a percentage far beyond the 64-bit range,
    // which throws EConvertError.
    EXPECT_THROW(reports::RemainderPercent(999999999999990000, 1), EConvertError);
}

TEST(RemainderPercentTest, ZeroYearlyQuantityFails) {
    try {
        reports::RemainderPercent(10000, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point division by zero");
    }
    try {
        // Zero over zero reports an invalid operation instead of a division by zero.
        reports::RemainderPercent(0, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid floating point operation");
    }
}

}  // namespace
