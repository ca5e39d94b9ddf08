#pragma once
// The regional two-digit-year window: a year written with one or two digits is the year of that
// ending from TwoDigitYearMax() - 99 to TwoDigitYearMax(). With 2049, 27 is 2027 and 50 is 1950.

namespace text {

// 2049 unless changed; tests may change it.
int& TwoDigitYearMax();
// A year from 0 to 99 through the window; any other year as it is.
int ExpandTwoDigitYear(int year);

}  // namespace text
