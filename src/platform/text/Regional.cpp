/*
 * Converts between text and the program's date-time values and fixed-point quantities, reading
 * separators and patterns from one shared settings object. A TDateTime counts days from
 * 1899-12-30, with the time of day as the fraction; it goes to and from calendar parts through a
 * March-based day count and a millisecond split. Quantities are int64 counts of ten-thousandths;
 * text and doubles reach them through DecimalToQuant, which reads the decimal exactly and hands it
 * to RoundDecimal. Every failed conversion throws EConvertError with a message quoting the input.
 */
#include "platform/text/Regional.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Exception.h"
#include "platform/text/Codepage.h"
#include "platform/text/YearWindow.h"

namespace text {
namespace {

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls last and one formula gives each month's
    // offset: 1970-01-01 gives y=1969, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days, so negative years fall into the era below.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // The inverse on the same March-based year: day 0 gives doe=135080, yoe=369, doy=306, mp=10,
    // and months 10 and 11 of the shifted year wrap to January and February of the next, so
    // 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochShift = 25569;  // 1970-01-01 as a day count from 1899-12-30

// Years 1 to 9999 only, the span CheckDateTime accepts; February has 29 days in Gregorian leap
// years.
bool ValidDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Appends a date part in decimal, at least `width` digits with leading zeros. Dates are written for
// every row of a report, so the digits are written here rather than formatted.
void AppendNumber(std::string& out, unsigned v, int width) {
    // Twelve places hold any unsigned 32-bit value; every call here asks for a width of at most
    // four.
    char digits[12];
    char* const end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (end - at < width) *--at = '0';
    out.append(at, end);
}

// Strips every byte up to and including the space, control characters too, from both ends.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Replaces the first "%s"; fmt must hold one, as every message in this file does, or replace
// throws.
std::string Quote(std::string_view fmt, std::string_view s) {
    std::string msg(fmt);
    msg.replace(msg.find("%s"), 2, s);
    return msg;
}

// The shortest text that reads back as v ("1e+300", "nan"), for messages.
std::string NumberText(double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // When to_chars fails the text is empty.
    return std::string(buf, ec == std::errc() ? end : buf);
}

// Reads 1 to maxDigits decimal digits at s[pos], moving pos past them.
bool ReadDigits(std::string_view s, size_t& pos, size_t maxDigits, int& value) {
    // Callers pass at most four, so value cannot overflow an int; no digit at all fails.
    size_t n = 0;
    value = 0;
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos++] - '0');
        ++n;
    }
    return n > 0;
}

// Rounds digits x 10^exp10 to ten-thousandths; false when the result lies outside int64.
bool RoundDecimal(bool negative, std::string_view digits, int64_t exp10, bool halvesToEven, int64_t& out) {
    // With leading zeros gone, digits.size() counts significant digits, which the cut-off test
    // below relies on.
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    const int64_t shift = exp10 + 4;  // the value in ten-thousandths is digits x 10^shift
    // Below 0.1 ten-thousandths nothing is left to round up.
    if (digits.empty() || -shift > static_cast<int64_t>(digits.size())) {
        out = 0;
        return true;
    }
    // One more for negatives, so INT64_MIN itself is reachable.
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    uint64_t whole = 0;
    auto push = [&](int digit) {
        // Checked before multiplying so the product cannot wrap; as the first digit is nonzero, a
        // huge exponent overflows within about twenty pushes.
        if (whole > limit / 10) return false;
        whole = whole * 10 + static_cast<uint64_t>(digit);
        return whole <= limit;
    };
    const size_t kept = shift >= 0 ? digits.size() : digits.size() - static_cast<size_t>(-shift);
    for (size_t k = 0; k < kept; ++k)
        if (!push(digits[k] - '0')) return false;
    for (int64_t k = 0; k < shift; ++k)
        if (!push(0)) return false;
    // The magnitude is rounded, then signed, so halves go away from zero unless halvesToEven:
    // 0.12345 (digits 12345, exp10 -5, shift -1) keeps 1234 and drops 5, giving 1234 to even, else
    // 1235.
    if (kept < digits.size()) {
        const std::string_view dropped = digits.substr(kept);
        const bool tail = dropped.find_first_not_of('0', 1) != std::string_view::npos;
        const bool odd = whole % 2 == 1;
        const bool up = dropped[0] > '5' || (dropped[0] == '5' && (tail || !halvesToEven || odd));
        if (up && ++whole > limit) return false;
    }
    // Negated in unsigned arithmetic, so a magnitude of 2^63 becomes INT64_MIN without signed
    // overflow.
    out = negative ? static_cast<int64_t>(0 - whole) : static_cast<int64_t>(whole);
    return true;
}

// Reads "[-]digits[.digits][e[+|-]digits]" exactly (at least one digit before the exponent) and
// rounds it to ten-thousandths.
bool DecimalToQuant(std::string_view s, bool halvesToEven, int64_t& out) {
    size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    std::string digits;
    // exp10 falls by one per fraction digit, so "12.5" gives digits 125 and exp10 -1.
    int64_t exp10 = 0;
    bool any = false;
    for (bool point = false; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (point) --exp10;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    // An exponent needs a digit after its optional sign: "1e", "1e+" and "1e+x" fail.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool expNegative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        if (i == s.size()) return false;
        int64_t e = 0;
        // Capped so the exponent cannot overflow int64_t.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) e = std::min<int64_t>(e * 10 + (s[i] - '0'), 100000);
        if (i < s.size()) return false;
        exp10 += expNegative ? -e : e;
    }
    // Anything left after the number, a ',' or a space, fails the parse.
    return i == s.size() && RoundDecimal(negative, digits, exp10, halvesToEven, out);
}

}  // namespace

// Built on the first call and shared by the whole process; the functions below read it when
// called.
FormatSettings& Regional() {
    static FormatSettings settings;
    return settings;
}

TDateTime CheckDateTime(TDateTime t) {
    // 0001-01-01 (-693593) up to but excluding 10000-01-01 (2958466); the negated form rejects NaN
    // as well.
    if (!(t >= -693593.0 && t < 2958466.0)) throw EConvertError(Quote("'%s' is not a valid date", NumberText(t)));
    return t;
}

TDateTime EncodeDateTime(const DateParts& p) {
    // No range check here; the time is always added forward, so 1899-12-29 18:00 encodes as -0.25.
    double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) + kEpochShift);
    double frac = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
    return days + frac;
}

DateParts DecodeDateTime(TDateTime t) {
    DateParts p;
    // Rounds to whole milliseconds first, so a value within half a millisecond of midnight decodes
    // as the next day at 00:00:00.000.
    int64_t ms = std::llround(CheckDateTime(t) * 86400000.0);
    // Floor division for negatives: -0.25 gives ms=-21600000, day -1 and rest 64800000, that is
    // 1899-12-29 18:00.
    int64_t day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - day * 86400000;
    CivilFromDays(day - kEpochShift, p.year, p.month, p.day);
    p.hour = static_cast<int>(rest / 3600000);
    p.minute = static_cast<int>(rest / 60000 % 60);
    p.second = static_cast<int>(rest / 1000 % 60);
    p.msec = static_cast<int>(rest % 1000);
    return p;
}

TDateTime DateOf(TDateTime t) {
    // Because decoding rounds to milliseconds, a time from 23:59:59.9995 on yields the following
    // date.
    DateParts p = DecodeDateTime(t);
    p.hour = p.minute = p.second = p.msec = 0;
    return EncodeDateTime(p);
}

std::string FormatDateTime(std::string_view f, TDateTime t) {
    const DateParts p = DecodeDateTime(t);
    std::string out;
    out.reserve(f.size() + 4);
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c) {
            case 'd': AppendNumber(out, p.day, n >= 2 ? 2 : 1); break;
            case 'M': AppendNumber(out, p.month, n >= 2 ? 2 : 1); break;
            case 'y': n >= 3 ? AppendNumber(out, p.year, 4) : AppendNumber(out, p.year % 100, 2); break;
            case 'H':
            case 'h': AppendNumber(out, p.hour, n >= 2 ? 2 : 1); break;
            case 'm': AppendNumber(out, p.minute, n >= 2 ? 2 : 1); break;
            case 's': AppendNumber(out, p.second, n >= 2 ? 2 : 1); break;
            case 'z': AppendNumber(out, p.msec, n >= 3 ? 3 : 1); break;
            case '/': out.append(n, Regional().DateSeparator); break;
            case ':': out.append(n, Regional().TimeSeparator); break;
            case '"':
            // Text between matching quotes is copied as it is; an unclosed quote takes the rest of
            // the pattern, and n then steps past its end to stop the loop.
            case '\'': {
                size_t end = f.find(c, i + 1);
                if (end == std::string_view::npos) end = f.size();
                out += f.substr(i + 1, end - i - 1);
                n = end + 1 - i;
                break;
            }
            default: out.append(n, c);
        }
        i += n;
    }
    return out;
}

std::string DateToStr(TDateTime t) { return FormatDateTime(Regional().ShortDateFormat, t); }
std::string TimeToStr(TDateTime t) { return FormatDateTime(Regional().LongTimeFormat, t); }

std::string DateTimeToStr(TDateTime t) {
    DateParts p = DecodeDateTime(t);
    // The time is left out only at exactly midnight, to the millisecond.
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return DateToStr(t);
    return DateToStr(t) + " " + TimeToStr(t);
}

TDateTime StrToDate(std::string_view s) {
    // The order of day, month and year follows the short-date pattern.
    std::string order;
    // The first d, M and y in the pattern fix the order: "dd/MM/yyyy" gives "dMy", so values[0] is
    // the day.
    for (char c : Regional().ShortDateFormat)
        if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
    int values[3] = {0, 0, 0};
    int count = 0;
    std::string_view rest = Trim(s);
    bool ok = !rest.empty();
    // Takes exactly three runs of one to four digits joined by single DateSeparator bytes; a
    // leading, trailing or doubled separator, a fourth part or any other character fails.
    while (ok && !rest.empty() && count < 3) {
        size_t i = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        if (i == 0 || i > 4) { ok = false; break; }
        std::from_chars(rest.data(), rest.data() + i, values[count++]);
        rest.remove_prefix(i);
        if (!rest.empty()) {
            if (rest[0] != Regional().DateSeparator || count == 3) { ok = false; break; }
            rest.remove_prefix(1);
        }
    }
    const size_t d = order.find('d'), m = order.find('M'), y = order.find('y');
    // A pattern lacking d, M or y leaves find at npos, so every input fails here.
    if (ok && count == 3 && rest.empty() && d < 3 && m < 3 && y < 3) {
        DateParts p;
        p.day = values[d];
        p.month = values[m];
        p.year = ExpandTwoDigitYear(values[y]);
        if (ValidDate(p.year, p.month, p.day)) return EncodeDateTime(p);
    }
    throw EConvertError(Quote("'%s' is not a valid date", s));
}

std::string ToIso(TDateTime t) {
    DateParts p = DecodeDateTime(t);
    std::string s;
    // 23 is the longest form, with milliseconds, which are written only when nonzero.
    s.reserve(23);
    AppendNumber(s, p.year, 4);
    s += '-';
    AppendNumber(s, p.month, 2);
    s += '-';
    AppendNumber(s, p.day, 2);
    s += ' ';
    AppendNumber(s, p.hour, 2);
    s += ':';
    AppendNumber(s, p.minute, 2);
    s += ':';
    AppendNumber(s, p.second, 2);
    if (p.msec) {
        s += '.';
        AppendNumber(s, p.msec, 3);
    }
    return s;
}

bool FromIso(std::string_view s, TDateTime& out) {
    DateParts p;
    size_t i = 0;
    // Consumes c when it is next; ++i is never zero here, so a match yields true.
    auto separator = [&](char c) { return i < s.size() && s[i] == c && ++i; };
    // The year takes one to four digits, month and day one or two, so "2024-1-5" passes; the date
    // is validated before any time is read.
    if (!ReadDigits(s, i, 4, p.year) || !separator('-') || !ReadDigits(s, i, 2, p.month) || !separator('-') ||
        !ReadDigits(s, i, 2, p.day) || !ValidDate(p.year, p.month, p.day))
        return false;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        if (!ReadDigits(s, i, 2, p.hour) || !separator(':') || !ReadDigits(s, i, 2, p.minute)) return false;
        if (separator(':') && !ReadDigits(s, i, 2, p.second)) return false;
        if (separator('.')) {
            const size_t start = i;
            // Only three fraction digits count, truncated: scale runs 100, 10, 1, then 0, so ".5"
            // adds 500 and ".12345" adds 123.
            for (int scale = 100; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
                p.msec += (s[i] - '0') * scale;
            if (i == start) return false;
        }
        if (i < s.size() || p.hour > 23 || p.minute > 59 || p.second > 59) return false;
    }
    out = EncodeDateTime(p);
    return true;
}

bool StrToBool(std::string_view s) {
    // The words match in any letter case but untrimmed, so " true" goes on to the number test and
    // fails; any finite number is read, nonzero meaning true.
    std::string lower = LowerCase(s);
    if (lower == "true") return true;
    if (lower == "false") return false;
    std::string_view t = Trim(s);
    if (!t.empty()) {
        // std::from_chars takes no leading '+' but does take '-', so "-2" is true and "0.0" false.
        if (t[0] == '+') t.remove_prefix(1);
        double v = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(v)) return v != 0;
    }
    throw EConvertError(Quote("'%s' is not a valid boolean value", s));
}

int64_t StrToInt64(std::string_view s) {
    std::string_view t = Trim(s);
    bool neg = false;
    // A second sign, as in "+-5", fails because from_chars takes no '-' for an unsigned value.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // "0x" needs a digit after it: "0x" alone stays in base 10 and fails at the x.
    if (!t.empty() && t[0] == '$') { base = 16; t.remove_prefix(1); }
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) { base = 16; t.remove_prefix(2); }
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // A magnitude of 2^63 passes only with '-', giving INT64_MIN through the unsigned negation
    // below.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() ||
        v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0))
        throw EConvertError(Quote("'%s' is not a valid integer value", s));
    return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

int32_t StrToInt(std::string_view s) {
    int64_t v = 0;
    try {
        v = StrToInt64(s);
    } catch (const EConvertError&) {
        throw EConvertError(Quote("'%s' is not a valid integer value", s));
    }
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError(Quote("'%s' is not a valid integer value", s));
    return static_cast<int32_t>(v);
}

int64_t RoundToInt64(double v) {
    // The magnitude must be strictly below 2^63, which NaN and infinities fail; llround rounds
    // halves away from zero.
    if (!(std::fabs(v) < 0x1p63)) throw EConvertError(Quote("'%s' is not a valid integer value", NumberText(v)));
    return std::llround(v);
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

void AppendQuant(std::string& out, int64_t q, char separator) {
    // Reports write several quantities per row: written by hand into the page, no text of their own.
    const uint64_t a = q < 0 ? 0 - static_cast<uint64_t>(q) : static_cast<uint64_t>(q);
    char buf[32];
    char* end = buf;
    if (q < 0) *end++ = '-';
    end = std::to_chars(end, buf + sizeof buf, a / QuantScale).ptr;
    uint64_t frac = a % QuantScale;
    // Four decimals right to left, then trailing zeros dropped: -12500 with ',' gives "-1", then
    // "-1,2500", then "-1,25"; a zero fraction writes no separator.
    if (frac) {
        *end++ = separator;
        for (int k = 3; k >= 0; --k, frac /= 10) end[k] = static_cast<char>('0' + frac % 10);
        end += 4;
        while (end[-1] == '0') --end;
    }
    out.append(buf, static_cast<size_t>(end - buf));
}

void AppendQuant(std::string& out, int64_t q) { AppendQuant(out, q, Regional().DecimalSeparator); }

std::string QuantToStr(int64_t q, char separator) {
    std::string s;
    AppendQuant(s, q, separator);
    return s;
}

std::string QuantToStr(int64_t q) { return QuantToStr(q, Regional().DecimalSeparator); }

int64_t StrToQuant(std::string_view s, char separator) {
    std::string normal(Trim(s));
    // The separator becomes '.', and any other '.' becomes ',', which DecimalToQuant stops at, so
    // with ',' as separator "1.5" fails; halves round away from zero, "1,00005" giving 10001.
    for (char& c : normal) c = c == separator ? '.' : (c == '.' ? ',' : c);
    int64_t q = 0;
    if (!DecimalToQuant(normal, false, q)) throw EConvertError(Quote("'%s' is not a valid floating point value", s));
    return q;
}

int64_t StrToQuant(std::string_view s) { return StrToQuant(s, Regional().DecimalSeparator); }

int64_t QuantFromDouble(double v, Halves halves) {
    // Below 2e11 the product v * 10^4 is taken exactly, as a double and its rounding error. The shortest
    // decimal form lies within half a unit in the last place of v, so where the exact product is farther
    // than that from a half, both round to the same whole number of ten-thousandths.
    if (std::fabs(v) < 2e11) {
        const double scale = static_cast<double>(QuantScale);
        const double high = v * scale;
        const double low = std::fma(v, scale, -high);
        const double whole = std::floor(high);
        const double frac = (high - whole) + low;
        const double a = std::fabs(v);
        // One ulp of v scaled up, plus 2^-40; inside that band, as for 0.00025 whose product lies
        // beside 2.5, the decimal path decides: "2.5e-04" gives 2 when halves go to even, else 3.
        const double margin = (std::nextafter(a, INFINITY) - a) * scale + 0x1p-40;
        if (std::fabs(frac - 0.5) > margin) return static_cast<int64_t>(whole) + (frac > 0.5 ? 1 : 0);
    }
    // Otherwise the shortest scientific form is the decimal value that the double stands for.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    int64_t q = 0;
    // Infinities, NaN and any value whose ten-thousandths overflow int64 throw.
    if (!std::isfinite(v) || ec != std::errc() || !DecimalToQuant(std::string_view(buf, end - buf), halves == Halves::ToEven, q))
        throw EConvertError(Quote("'%s' is not a valid currency value", NumberText(v)));
    return q;
}

double QuantToDouble(int64_t q) {
    // Both operands are exact below 2^53, so the quotient is the double nearest to the decimal value.
    if (q > -(int64_t{1} << 53) && q < (int64_t{1} << 53)) return static_cast<double>(q) / static_cast<double>(QuantScale);
    // From 2^53 up the decimal text is parsed instead; from_chars returns the double nearest to
    // it.
    const std::string s = QuantToStr(q, '.');
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

int64_t QuantFromWhole(int64_t whole) {
    // INT64_MIN / QuantScale truncates toward zero, so every whole that passes multiplies without
    // overflow.
    if (whole > INT64_MAX / QuantScale || whole < INT64_MIN / QuantScale)
        throw EConvertError(Quote("'%s' is not a valid currency value", IntToStr(whole)));
    return whole * QuantScale;
}

}  // namespace text
