#include "platform/db/IntegerLiterals.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(IntegerLiteralsTest, PlainIntegersBecomeParametersAndEverythingElseStaysAsWritten) {
    struct Case {
        const char* condition;
        const char* text;
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {"R_code=12 AND IFNULL(is_equipment,0)=False", "R_code=?2 AND IFNULL(is_equipment,?3)=False", {12, 0}},
        {"R_code IN (1,-2, 3)", "R_code IN (?2,-?3, ?4)", {1, 2, 3}},
        {"x=9223372036854775807", "x=?2", {INT64_MAX}},
        // digits inside names, quotes and comments
        {"R2=5 AND \"a 1\"=[b2] AND `c3`='4''5' AND y=X'06'", "R2=?2 AND \"a 1\"=[b2] AND `c3`='4''5' AND y=X'06'", {5}},
        {"x=7 -- 8\n/* 9 */ AND y=10", "x=?2 -- 8\n/* 9 */ AND y=?3", {7, 10}},
        // literals of other kinds
        {"x=1.5 OR x=.5 OR x=5. OR x=1e3 OR x=0x1F OR x=1_000", "x=1.5 OR x=.5 OR x=5. OR x=1e3 OR x=0x1F OR x=1_000", {}},
        {"x=9223372036854775808", "x=9223372036854775808", {}},
        {"x=12abc", "x=12abc", {}},
        // conditions kept whole
        {"x=(SELECT 1 FROM t ORDER BY 1)", "x=(SELECT 1 FROM t ORDER BY 1)", {}},
        {"CAST(x AS VARCHAR(10))='1' AND y=2", "CAST(x AS VARCHAR(10))='1' AND y=2", {}},
        {"x=? AND y=3", "x=? AND y=3", {}},
        {"x=:a AND y=3", "x=:a AND y=3", {}},
        {"x=$a AND y=3", "x=$a AND y=3", {}},
        {"x='unclosed 4", "x='unclosed 4", {}},
    };
    for (const Case& c : cases) {
        const db::IntegerLiterals got = db::ParameteriseIntegers(c.condition, 2);
        EXPECT_EQ(got.text, c.text) << c.condition;
        EXPECT_EQ(got.values, c.values) << c.condition;
    }
}

}  // namespace
