/*
 * Places a short year in the last year's century, or in the century before when that would
 * overshoot the window.
 */
#include "platform/text/YearWindow.h"

namespace text {

int& TwoDigitYearMax() {
    static int last = 2049;
    return last;
}

int ExpandTwoDigitYear(int year) {
    if (year < 0 || year > 99) return year;
    const int last = TwoDigitYearMax();
    const int expanded = last - last % 100 + year;
    return expanded > last ? expanded - 100 : expanded;
}

}  // namespace text
