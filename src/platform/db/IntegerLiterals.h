#pragma once
// Internal to platform/db: an SQL condition whose integer literals become numbered parameters, so
// conditions that differ only in such numbers share one prepared statement. A bound integer and the
// same integer written as a literal compare, convert and order alike (neither has an affinity), so
// the rows found are the same. A condition this cannot vouch for keeps its text whole: one with a
// SELECT of its own (whose ORDER BY 1 would name a column), a CAST (whose type name takes
// literal sizes) or parameters of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct IntegerLiterals {
    std::string text;             // the condition, its literals replaced by ?N from the first number on
    std::vector<int64_t> values;  // the literals' values, in the order of their parameters
};

// Plain decimal literals that fit 64 bits are replaced, numbered from `firstParameter` on; a real,
// hexadecimal or oversized literal stays as it is written, a real in every form the engine reads
// (signed exponents, leading or trailing dots) whole.
IntegerLiterals ParameteriseIntegers(std::string_view condition, int firstParameter);

}  // namespace db
