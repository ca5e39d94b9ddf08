#include "platform/text/Regional.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Exception.h"
#include "platform/text/Codepage.h"

namespace text {
namespace {

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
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

bool ValidDate(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string Pad(int v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    return buf;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string Quote(std::string_view fmt, std::string_view s) {
    std::string msg(fmt);
    msg.replace(msg.find("%s"), 2, s);
    return msg;
}

}  // namespace

FormatSettings& Regional() {
    static FormatSettings settings;
    return settings;
}

TDateTime EncodeDateTime(const DateParts& p) {
    double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) + kEpochShift);
    double frac = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
    return days + frac;
}

DateParts DecodeDateTime(TDateTime t) {
    DateParts p;
    int64_t ms = std::llround(t * 86400000.0);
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
    DateParts p = DecodeDateTime(t);
    p.hour = p.minute = p.second = p.msec = 0;
    return EncodeDateTime(p);
}

std::string FormatDateTime(std::string_view f, TDateTime t) {
    const DateParts p = DecodeDateTime(t);
    std::string out;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c) {
            case 'd': out += n >= 2 ? Pad(p.day, 2) : std::to_string(p.day); break;
            case 'M': out += n >= 2 ? Pad(p.month, 2) : std::to_string(p.month); break;
            case 'y': out += n >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2); break;
            case 'H':
            case 'h': out += n >= 2 ? Pad(p.hour, 2) : std::to_string(p.hour); break;
            case 'm': out += n >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute); break;
            case 's': out += n >= 2 ? Pad(p.second, 2) : std::to_string(p.second); break;
            case 'z': out += n >= 3 ? Pad(p.msec, 3) : std::to_string(p.msec); break;
            case '/': out.append(n, Regional().DateSeparator); break;
            case ':': out.append(n, Regional().TimeSeparator); break;
            case '"':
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
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return DateToStr(t);
    return DateToStr(t) + " " + TimeToStr(t);
}

TDateTime StrToDate(std::string_view s) {
    // The order of day, month and year follows the short-date pattern.
    std::string order;
    for (char c : Regional().ShortDateFormat)
        if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
    int values[3] = {0, 0, 0};
    int count = 0;
    std::string_view rest = Trim(s);
    bool ok = !rest.empty();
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
    if (ok && count == 3 && rest.empty() && d < 3 && m < 3 && y < 3) {
        DateParts p;
        p.day = values[d];
        p.month = values[m];
        p.year = values[y];
        if (p.year < 100) p.year += p.year < 50 ? 2000 : 1900;
        if (ValidDate(p.year, p.month, p.day)) return EncodeDateTime(p);
    }
    throw EConvertError(Quote("'%s' is not a valid date", s));
}

std::string ToIso(TDateTime t) {
    DateParts p = DecodeDateTime(t);
    std::string s = Pad(p.year, 4) + "-" + Pad(p.month, 2) + "-" + Pad(p.day, 2) + " " + Pad(p.hour, 2) + ":" +
                    Pad(p.minute, 2) + ":" + Pad(p.second, 2);
    if (p.msec) s += "." + Pad(p.msec, 3);
    return s;
}

bool FromIso(std::string_view s, TDateTime& out) {
    DateParts p;
    int n = 0;
    char buf[40] = {};
    if (s.size() >= sizeof buf) return false;
    std::memcpy(buf, s.data(), s.size());
    double sec = 0;
    int got = std::sscanf(buf, "%4d-%2d-%2d%n", &p.year, &p.month, &p.day, &n);
    if (got != 3 || !ValidDate(p.year, p.month, p.day)) return false;
    if (buf[n] == ' ' || buf[n] == 'T') {
        int m = 0;
        if (std::sscanf(buf + n + 1, "%2d:%2d:%lf%n", &p.hour, &p.minute, &sec, &m) != 3) return false;
        n += 1 + m;
        p.second = static_cast<int>(sec);
        p.msec = static_cast<int>(std::lround((sec - p.second) * 1000));
    }
    if (buf[n] != '\0') return false;
    out = EncodeDateTime(p);
    return true;
}

bool StrToBool(std::string_view s) {
    std::string lower = LowerCase(s);
    if (lower == "true") return true;
    if (lower == "false") return false;
    std::string_view t = Trim(s);
    if (!t.empty()) {
        if (t[0] == '+') t.remove_prefix(1);
        double v = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && ptr == t.data() + t.size() && !t.empty()) return v != 0;
    }
    throw EConvertError(Quote("'%s' is not a valid boolean value", s));
}

int64_t StrToInt64(std::string_view s) {
    std::string_view t = Trim(s);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') { base = 16; t.remove_prefix(1); }
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) { base = 16; t.remove_prefix(2); }
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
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

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string QuantToStr(int64_t q, char separator) {
    uint64_t a = q < 0 ? 0 - static_cast<uint64_t>(q) : static_cast<uint64_t>(q);
    std::string s = (q < 0 ? "-" : "") + std::to_string(a / QuantScale);
    uint64_t frac = a % QuantScale;
    if (frac) {
        std::string f = Pad(static_cast<int>(frac), 4);
        while (f.back() == '0') f.pop_back();
        s += separator;
        s += f;
    }
    return s;
}

std::string QuantToStr(int64_t q) { return QuantToStr(q, Regional().DecimalSeparator); }

int64_t StrToQuant(std::string_view s, char separator) {
    std::string_view t = Trim(s);
    std::string normal;
    for (char c : t) normal += c == separator ? '.' : (c == '.' ? ',' : c);
    double v = 0;
    auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (normal.empty() || ec != std::errc() || ptr != normal.data() + normal.size() || !std::isfinite(v) ||
        std::fabs(v) >= 9.2e14)
        throw EConvertError(Quote("'%s' is not a valid floating point value", s));
    return QuantFromDouble(v);
}

int64_t StrToQuant(std::string_view s) { return StrToQuant(s, Regional().DecimalSeparator); }

int64_t QuantFromDouble(double v) { return std::llround(v * QuantScale); }
double QuantToDouble(int64_t q) { return static_cast<double>(q) / QuantScale; }

}  // namespace text
