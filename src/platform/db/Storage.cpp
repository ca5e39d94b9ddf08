/*
 * Converts date-time values to and from their stored and regional text and maps column
 * declarations and value kinds to field types. ParseIsoDateTime reads the two ISO forms by
 * character position and checks the calendar, handing anything else to text::FromIso.
 * StrToDateTime tries that first, then a regional date with an optional time after the first
 * blank.
 */
#include "platform/db/Storage.h"

#include <cstdio>

#include "platform/Exception.h"
#include "platform/text/Codepage.h"

namespace db {

std::string IsoDateTime(text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    // The nineteen characters and terminator fit; snprintf cuts anything longer.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

bool ParseIsoDateTime(std::string_view s, text::TDateTime& out) {
    // The stored form is read often (reports walk every movement), so it is parsed by position.
    auto digits = [&](size_t at, size_t n, int& v) {
        v = 0;
        for (size_t k = at; k < at + n; ++k) {
            if (s[k] < '0' || s[k] > '9') return false;
            v = v * 10 + (s[k] - '0');
        }
        return true;
    };
    text::DateParts p;
    // The length check comes first, so the indexes that follow stay inside s.
    if ((s.size() == 19 || s.size() == 10) && s[4] == '-' && s[7] == '-' && digits(0, 4, p.year) &&
        digits(5, 2, p.month) && digits(8, 2, p.day) && p.year >= 1 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
        p.day <= 31) {
        if (s.size() == 10 ||
            (s[10] == ' ' && s[13] == ':' && s[16] == ':' && digits(11, 2, p.hour) && digits(14, 2, p.minute) &&
             digits(17, 2, p.second) && p.hour < 24 && p.minute < 60 && p.second < 60)) {
            static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
            // February is listed with 29 days; day 29 then also needs a leap year. Year 1900 is
            // divisible by 100 but not by 400, so its day 29 of month 2 is rejected and goes to
            // text::FromIso.
            if (p.day <= days[p.month - 1] && (p.month != 2 || p.day <= 28 || leap)) {
                out = text::EncodeDateTime(p);
                return true;
            }
        }
    }
    return text::FromIso(s, out);
}

text::TDateTime StrToDateTime(std::string_view s) {
    text::TDateTime iso = 0;
    if (ParseIsoDateTime(s, iso)) return iso;
    const size_t blank = s.find(' ');
    // Without a blank, substr takes the whole text as the date.
    text::TDateTime date = text::StrToDate(s.substr(0, blank));
    if (blank == std::string_view::npos) return date;
    // The regional long time: hours and minutes, seconds optional, 1 or 2 digits each.
    const std::string_view time = s.substr(blank + 1);
    const char sep = text::Regional().TimeSeparator;
    int parts[3] = {0, 0, 0};
    size_t i = 0;
    int count = 0;
    for (; count < 3; ++count) {
        if (count > 0) {
            if (i == time.size() || time[i] != sep) break;
            ++i;
        }
        const size_t start = i;
        // Each part takes at most two digits, so "123" leaves i short of the end and is rejected.
        while (i < time.size() && i - start < 2 && time[i] >= '0' && time[i] <= '9')
            parts[count] = parts[count] * 10 + (time[i++] - '0');
        if (i == start) {
            // Zeroing count makes the check below fail.
            count = 0;  // a separator without digits after it
            break;
        }
    }
    // Hours and minutes are required and nothing may follow. With ':' as separator, "9:05" gives
    // {9, 5, 0}, and 32700 / 86400 ≈ 0.3785 of a day is added.
    if (count >= 2 && i == time.size() && parts[0] < 24 && parts[1] < 60 && parts[2] < 60)
        return date + (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
    throw EConvertError("'" + std::string(s) + "' is not a valid date and time");
}

bool FieldTypeFromDeclared(const char* declared, FieldType& type) {
    // type is left as the caller set it when there is no declaration.
    if (!declared || !*declared) return false;
    const std::string d = text::UpperCase(declared);
    auto has = [&](const char* part) { return d.find(part) != std::string::npos; };
    // The first match wins, so "DATETIME" is a DateTime and "BIGINT" an Integer.
    if (has("BOOL")) type = FieldType::Boolean;
    else if (has("DATE") || has("TIME")) type = FieldType::DateTime;
    else if (has("INT")) type = FieldType::Integer;
    else if (has("CHAR") || has("TEXT") || has("CLOB")) type = FieldType::String;
    else if (has("BLOB") || has("GRAPHIC") || has("BINARY")) type = FieldType::Blob;
    else type = FieldType::Currency;  // REAL, NUMERIC, DECIMAL...: the catalogue's only fractions are quantities
    return true;
}

FieldType FieldTypeFromKind(Value::Kind kind) {
    switch (kind) {
        case Value::Int: return FieldType::Integer;
        case Value::Real: return FieldType::Currency;
        case Value::Blob: return FieldType::Blob;
        // Every other kind, text included, becomes String.
        default: return FieldType::String;
    }
}

}  // namespace db
