#include "reports/ConsumptionChart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "catalogue/CatalogueTables.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace {

namespace f = catalogue::field;

constexpr int64_t kMsPerDay = 86400000;

// Whole days from one moment to another, truncated toward zero. Counted in milliseconds, so two
// moments at the same time of day always lie a whole number of days apart.
int64_t WholeDays(text::TDateTime from, text::TDateTime to) {
    return (std::llround(to * kMsPerDay) - std::llround(from * kMsPerDay)) / kMsPerDay;
}

// A quantity rounded to the nearest integer, halves to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int64_t RoundedQuantity(int64_t quant) {
    int64_t whole = quant / text::QuantScale;
    const int64_t rest = quant % text::QuantScale;
    const int64_t half = text::QuantScale / 2;
    const int64_t away = quant < 0 ? -1 : 1;
    if (std::abs(rest) > half || (std::abs(rest) == half && whole % 2 != 0)) whole += away;
    return whole;
}

struct Day {
    std::string codes;  // each counted movement's code and a blank
    int64_t sum = 0;
    text::TDateTime latest = 0;
};

std::string Bar(const std::string& date, const Day& day, int64_t height, int64_t width) {
    return "<input alt=\"Дата: " + date + ". Расходованы объекты " + day.codes + "в общем количестве " +
           text::IntToStr(day.sum) +
           " единиц.\" type=\"text\" value=\"\" readonly onmouseover=\"window.status=this.alt\" "
           "onclick=\"alert(this.alt)\" style=\"border: 0px; background-color: #000080; height:" +
           text::IntToStr(height) + "px; width:" + text::IntToStr(width) + "px\">";
}

}  // namespace

std::string ConsumptionChartPage(db::Query& period, text::TDateTime start, text::TDateTime end,
                                 const ChartOptions& options) {
    const int64_t days = std::abs(WholeDays(start, end));
    const int64_t width = days > 0 ? std::max<int64_t>(800 / days, 1) : 1;

    int64_t scale = 1;
    std::map<int64_t, Day> byDay;
    const db::Field& codeField = period.FieldByName(f::R_code);
    const db::Field& quantityField = period.FieldByName(f::BS_ioquant);
    const db::Field& dateField = period.FieldByName(f::BS_date);
    for (period.First(); !period.Eof(); period.Next()) {
        const int32_t code = codeField.AsInteger();
        if (options.oneItem && text::StrToInt(options.codeText) != code) continue;
        const int64_t quantity = RoundedQuantity(quantityField.AsCurrency());
        scale = std::max(scale, quantity);
        const text::TDateTime date = dateField.AsDateTime();
        Day& day = byDay[WholeDays(start, date)];
        day.codes += text::IntToStr(code) + " ";
        day.sum += quantity;
        day.latest = date;
    }

    std::string bars;
    std::string rows;
    for (int64_t d = 1; d <= days; ++d) {
        const auto found = byDay.find(d);
        const Day day = found != byDay.end() ? found->second : Day{};
        // A day without movements names the date on which its 24 hours begin.
        const std::string date = text::DateToStr(found != byDay.end() ? day.latest : start + static_cast<double>(d));
        if (day.sum > 0) rows += ReportPageFrame::Row({date, text::IntToStr(day.sum)});
        bars += Bar(date, day, 2 * (day.sum * 100 / scale) + 1, width);
    }

    const std::string title = "График расхода реактивов/оборудования";
    std::string page = ReportPageFrame::Head(title, title, ReportPageFrame::Period{start, end});
    page += "<hr noshade color=\"gray\">";
    page += bars;
    page += "<br>&#8593; Количество / Дата &#8594;<br>";
    page += "<hr noshade color=\"gray\"><br><br>";
    if (options.table) page += ReportPageFrame::TableHead({"Дата", "Кол-во ед.изм."}) + rows + "</tr></table>";
    const text::TDateTime now = os::Now();
    page += "<br>График построен: " + text::DateToStr(now) + " " + text::TimeToStr(now) + "</body></html>";
    return page;
}

}  // namespace reports
