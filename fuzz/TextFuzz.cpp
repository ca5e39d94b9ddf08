// The text, date and number parsers. The input is read as text by every parser and, where it holds
// eight bytes, as a stored floating-point number by the conversions from numbers.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/Exception.h"
#include "platform/db/Storage.h"
#include "platform/text/Regional.h"

namespace {

template <typename F>
void Converts(F&& f) {
    try {
        f();
    } catch (const EConvertError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s(reinterpret_cast<const char*>(data), size);

    for (char separator : {',', '.'}) {
        Converts([&] {
            const int64_t q = text::StrToQuant(s, separator);
            // The shortest form reads back as the same quantity.
            FUZZ_CHECK(text::StrToQuant(text::QuantToStr(q, separator), separator) == q);
        });
    }
    Converts([&] { text::StrToBool(s); });
    Converts([&] { text::StrToInt(s); });
    Converts([&] {
        const int64_t v = text::StrToInt64(s);
        FUZZ_CHECK(text::StrToInt64(text::IntToStr(v)) == v);
    });
    Converts([&] { text::DateToStr(text::StrToDate(s)); });

    text::TDateTime t = 0;
    if (text::FromIso(s, t)) {
        text::TDateTime back = 0;
        FUZZ_CHECK(text::FromIso(text::ToIso(t), back));
        FUZZ_CHECK(std::fabs(back - t) < 1e-8);
    }
    if (db::ParseIsoDateTime(s, t)) db::IsoDateTime(t);
    Converts([&] { db::IsoDateTime(db::StrToDateTime(s)); });

    if (size >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        Converts([&] {
            const int64_t q = text::QuantFromDouble(v);
            // Quantities of up to fifteen digits survive the way through a stored number.
            if (q > -1000000000000000 && q < 1000000000000000) FUZZ_CHECK(text::QuantFromDouble(text::QuantToDouble(q)) == q);
        });
        Converts([&] { text::QuantFromDouble(v, text::Halves::ToEven); });
        Converts([&] { text::RoundToInt64(v); });
        Converts([&] { text::DateTimeToStr(v); });
        Converts([&] { db::IsoDateTime(v); });
    }
    return 0;
}
