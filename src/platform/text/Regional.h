#pragma once
// The system's regional formats and the class library's text conversions that depend on them.
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Day count since 1899-12-30 plus the fraction of the day, as the class library keeps dates.
using TDateTime = double;

struct FormatSettings {
    std::string ShortDateFormat = "dd.MM.yyyy";
    std::string LongTimeFormat = "H:mm:ss";
    char DecimalSeparator = ',';
    char TimeSeparator = ':';
    char DateSeparator = '.';
};

// The process's regional formats (Russian defaults). Tests may change them.
FormatSettings& Regional();

struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
};

// t itself when it is a date from 0001-01-01 to the end of 9999-12-31; otherwise (NaN and infinities
// too) EConvertError "'%s' is not a valid date".
TDateTime CheckDateTime(TDateTime t);
TDateTime EncodeDateTime(const DateParts& p);
DateParts DecodeDateTime(TDateTime t);  // checked as CheckDateTime
TDateTime DateOf(TDateTime t);

// Formats with the class library's pattern letters: d dd M MM yy yyyy H HH h hh m mm s ss z zzz,
// "/" and ":" take the regional separators; text in quotes goes in as it stands.
std::string FormatDateTime(std::string_view pattern, TDateTime t);
std::string DateToStr(TDateTime t);   // regional short date
std::string TimeToStr(TDateTime t);   // regional long time
// Regional short date, then a blank and the long time (the time left out at midnight).
std::string DateTimeToStr(TDateTime t);
// Reads a date in the regional short-date order; EConvertError "'%s' is not a valid date".
TDateTime StrToDate(std::string_view s);
// ISO "YYYY-MM-DD HH:MM[:SS[.fff]]" (or a date alone) as the database stores dates; FromIso takes
// the first three digits of a fraction as milliseconds and refuses out-of-range fields.
std::string ToIso(TDateTime t);
bool FromIso(std::string_view s, TDateTime& out);

// Truth values: "True"/"False" in any letter case or any finite number (0 false).
// EConvertError "'%s' is not a valid boolean value".
bool StrToBool(std::string_view s);
// Signed 32-bit decimal (or $hex); EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
// The nearest whole number, halves away from zero; EConvertError "'%s' is not a valid integer value"
// outside int64 (NaN and infinities too).
int64_t RoundToInt64(double v);
std::string IntToStr(int64_t v);

// Quantities are fixed-point numbers with four decimals: int64 ten-thousandths.
constexpr int64_t QuantScale = 10000;
// Shortest decimal form: 12500 -> "1,25", 30000 -> "3".
std::string QuantToStr(int64_t q, char separator);
std::string QuantToStr(int64_t q);  // regional separator
// The same appended to out.
void AppendQuant(std::string& out, int64_t q, char separator);
void AppendQuant(std::string& out, int64_t q);
// Reads a decimal number written with the given separator (an exponent allowed), rounded to four
// decimals exactly, halves away from zero; EConvertError "'%s' is not a valid floating point value",
// also outside the fixed-point range.
int64_t StrToQuant(std::string_view s, char separator);
int64_t StrToQuant(std::string_view s);  // regional separator

// The conversions between a stored number and a quantity. Both go through the decimal value, never
// through a product in floating point, so a stored 99999999999999 reads as exactly that.
// QuantFromDouble rounds the number's shortest decimal form to four decimals, halves away from zero
// unless asked otherwise; NaN, infinities and numbers outside the fixed-point range raise
// EConvertError "'%s' is not a valid currency value".
enum class Halves { AwayFromZero, ToEven };
int64_t QuantFromDouble(double v, Halves halves = Halves::AwayFromZero);
// The double nearest to the quantity's decimal value.
double QuantToDouble(int64_t q);
// A whole number as a quantity; EConvertError as above outside the fixed-point range.
int64_t QuantFromWhole(int64_t whole);

}  // namespace text
