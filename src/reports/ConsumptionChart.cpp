#include "reports/ConsumptionChart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "catalogue/CatalogueTables.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ReportFile.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace {

namespace f = catalogue::field;

constexpr int64_t kMsPerDay = 86400000;
// The bars share this many pixels.
constexpr int64_t kChartWidth = 800;

// A moment in whole milliseconds, so two moments at the same time of day lie a whole number of
// days apart.
int64_t Ms(text::TDateTime t) { return std::llround(t * kMsPerDay); }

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

void AppendBar(std::string& page, const std::string& date, const Day& day, int64_t height, int64_t width) {
    page += "<input alt=\"Дата: ";
    page += date;
    page += ". Расходованы объекты ";
    page += day.codes;
    page += "в общем количестве ";
    page += text::IntToStr(day.sum);
    page += " единиц.\" type=\"text\" value=\"\" readonly onmouseover=\"window.status=this.alt\" "
            "onclick=\"alert(this.alt)\" style=\"border: 0px; background-color: #000080; height:";
    page += text::IntToStr(height);
    page += "px; width:";
    page += text::IntToStr(width);
    page += "px\">";
}

}  // namespace

void WriteConsumptionChart(PageOut& page, db::Query& period, text::TDateTime start, text::TDateTime end,
                           const ChartOptions& options) {
    // One bar per 24 hours from the start, the last running to the end inclusive: a period of
    // exactly N days has N bars, a remainder adds one, and less than a day has one.
    const int64_t length = std::abs(Ms(end) - Ms(start));
    const int64_t bars = std::max<int64_t>((length + kMsPerDay - 1) / kMsPerDay, 1);
    const int64_t width = std::max<int64_t>(kChartWidth / bars, 1);

    int64_t scale = 1;
    std::vector<Day> byDay(static_cast<size_t>(bars));
    const db::Field& codeField = period.FieldByName(f::R_code);
    const db::Field& quantityField = period.FieldByName(f::BS_ioquant);
    const db::Field& dateField = period.FieldByName(f::BS_date);
    for (period.First(); !period.Eof(); period.Next()) {
        // A stored code is read whole: the tables take any 64-bit integer; the typed one stays 32-bit.
        const int64_t code = codeField.AsLargeInt();
        if (options.oneItem && text::StrToInt(options.codeText) != code) continue;
        const int64_t quantity = RoundedQuantity(quantityField.AsCurrency());
        scale = std::max(scale, quantity);
        const text::TDateTime date = dateField.AsDateTime();
        // The end instant itself belongs to the last bar; every movement of the period has a bar.
        const int64_t d = std::clamp<int64_t>((Ms(date) - Ms(start)) / kMsPerDay, 0, bars - 1);
        Day& day = byDay[static_cast<size_t>(d)];
        day.codes += text::IntToStr(code);
        day.codes += ' ';
        day.sum += quantity;
        day.latest = date;
    }

    const std::string title = "График расхода реактивов/оборудования";
    std::string& out = page.text;
    out += ReportPageFrame::Head(title, title, ReportPageFrame::Period{start, end});
    out += "<hr noshade color=\"gray\">";
    std::string rows;
    for (int64_t d = 0; d < bars; ++d) {
        Day& day = byDay[static_cast<size_t>(d)];
        // A day without movements names the date on which its 24 hours begin.
        const std::string date = text::DateToStr(day.codes.empty() ? start + static_cast<double>(d) : day.latest);
        if (day.sum > 0) {
            ReportPageFrame::AppendCell(rows, date);
            ReportPageFrame::AppendCell(rows, text::IntToStr(day.sum));
            ReportPageFrame::EndRow(rows);
        }
        AppendBar(out, date, day, 2 * (day.sum * 100 / scale) + 1, width);
        // A day's codes are freed once its bar is written.
        std::string().swap(day.codes);
        page.Pass();
    }
    out += "<br>&#8593; Количество / Дата &#8594;<br>";
    out += "<hr noshade color=\"gray\"><br><br>";
    if (options.table) {
        out += ReportPageFrame::TableHead({"Дата", "Кол-во ед.изм."});
        out += rows;
        out += "</tr></table>";
    }
    const text::TDateTime now = os::Now();
    out += "<br>График построен: " + text::DateToStr(now) + " " + text::TimeToStr(now) + "</body></html>";
}

std::string ConsumptionChartPage(db::Query& period, text::TDateTime start, text::TDateTime end,
                                 const ChartOptions& options) {
    PageOut page;
    WriteConsumptionChart(page, period, start, end, options);
    return std::move(page.text);
}

}  // namespace reports
