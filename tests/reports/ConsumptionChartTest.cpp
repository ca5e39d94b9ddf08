#include "reports/ConsumptionChart.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "reports/ConsumptionReport.h"
#include "ReportFixture.h"

namespace {

using reports::ChartOptions;

class ConsumptionChart : public ReportFixture {
protected:
    db::Query period;

    ConsumptionChart() { period.SetDatabaseName(catalogue.Alias()); }

    std::string Page(text::TDateTime start, text::TDateTime end, const ChartOptions& options) {
        reports::LoadPeriod(period, start, end);
        return reports::ConsumptionChartPage(period, start, end, options);
    }

    static std::string Bar(const std::string& date, const std::string& codes, int sum, int height, int width) {
        return "<input alt=\"Дата: " + date + ". Расходованы объекты " + codes + "в общем количестве " +
               std::to_string(sum) +
               " единиц.\" type=\"text\" value=\"\" readonly onmouseover=\"window.status=this.alt\" "
               "onclick=\"alert(this.alt)\" style=\"border: 0px; background-color: #000080; height:" +
               std::to_string(height) + "px; width:" + std::to_string(width) + "px\">";
    }

    static std::string Chart(const std::string& from, const std::string& to, const std::string& bars,
                             const std::string& table = "") {
        return Head("График расхода реактивов/оборудования", "График расхода реактивов/оборудования") +
               PeriodLine(from, to) + "<hr noshade color=\"gray\">" + bars +
               "<br>&#8593; Количество / Дата &#8594;<br><hr noshade color=\"gray\"><br><br>" + table +
               "<br>График построен: 10.03.2026 14:05:09</body></html>";
    }

    static std::string Table(const std::string& rows) {
        return TableStart + Cells({"Дата", "Кол-во ед.изм."}) + rows + "</tr></table>";
    }
};

TEST_F(ConsumptionChart, BarsPerDayScaledToTheLargestSingleMovement) {
    Move(1, 7, 2.5, "2026-03-01 18:00:00");   // day 0: the first 24 hours
    Move(2, 7, 10, "2026-03-02 13:00:00");    // day 1
    Move(3, 7, 5, "2026-03-03 13:00:00");     // day 2
    Move(4, 12, 15, "2026-03-03 15:00:00");   // day 2
    Move(5, 7, 0.5, "2026-03-04 12:00:00");   // day 3: rounds to 0
    ChartOptions options;
    options.table = true;
    // Days 0 to 3 in bars of 800 / 3 pixels; the scale is 15, so a day's height is 2 * (S * 100 / 15) + 1.
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 12), options),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "7 ", 2, 27, 266) + Bar("02.03.2026", "7 ", 10, 133, 266) +
                        Bar("03.03.2026", "7 12 ", 20, 267, 266) + Bar("04.03.2026", "7 ", 0, 1, 266),
                    Table(Cells({"01.03.2026", "2"}) + Cells({"02.03.2026", "10"}) + Cells({"03.03.2026", "20"}))));

    options.table = false;
    options.oneItem = true;
    options.codeText = "12";
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 12), options),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "", 0, 1, 266) + Bar("02.03.2026", "", 0, 1, 266) +
                        Bar("03.03.2026", "12 ", 15, 201, 266) + Bar("04.03.2026", "", 0, 1, 266)))
        << "an empty day names the date on which it begins";
}

TEST_F(ConsumptionChart, AUnidirectionalPeriodGivesTheSameChart) {
    // The window may walk the period row by row instead of holding it; the chart must not read its
    // record count, which then counts only the rows read so far.
    Move(1, 7, 10, "2026-03-02 13:00:00");
    Move(2, 12, 5, "2026-03-03 13:00:00");
    Move(3, 7, 5, "2026-03-03 15:00:00");
    ChartOptions options;
    options.table = true;
    const std::string expected =
        Chart("01.03.2026", "03.03.2026",
              Bar("01.03.2026", "", 0, 1, 400) + Bar("02.03.2026", "7 ", 10, 201, 400) + Bar("03.03.2026", "12 7 ", 10, 201, 400),
              Table(Cells({"02.03.2026", "10"}) + Cells({"03.03.2026", "10"})));
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 15), options), expected);
    period.Close();
    period.SetUniDirectional(true);
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 15), options), expected);
}

TEST_F(ConsumptionChart, QuantitiesRoundHalvesToEvenAndADaySumMayRiseAboveTheScale) {
    Move(1, 3, 3.5, "2026-03-02 13:00:00");   // 4
    Move(2, 3, 2.5, "2026-03-03 13:00:00");   // 2
    Move(3, 3, 4, "2026-03-03 14:00:00");     // 4: the day sums to 6 over a scale of 4
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 11), {}),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "", 0, 1, 400) + Bar("02.03.2026", "3 ", 4, 201, 400) +
                        Bar("03.03.2026", "3 3 ", 6, 301, 400)));
}

TEST_F(ConsumptionChart, BarWidthFollowsTheNumberOfDays) {
    Move(1, 3, 1, "2026-03-02 13:00:00");
    struct Case {
        int days;
        const char* width;
    };
    for (const Case& c : {Case{365, "width:2px\">"}, Case{1000, "width:1px\">"}}) {
        SCOPED_TRACE(c.days);
        const std::string page = Page(At(2026, 3, 1, 12), At(2026, 3, 1, 12) + c.days, {});
        size_t bars = 0, widths = 0;
        for (size_t at = page.find("<input alt="); at != std::string::npos; at = page.find("<input alt=", at + 1)) ++bars;
        for (size_t at = page.find(c.width); at != std::string::npos; at = page.find(c.width, at + 1)) ++widths;
        EXPECT_EQ(bars, static_cast<size_t>(c.days) + 1) << "days 0 to N";
        EXPECT_EQ(widths, static_cast<size_t>(c.days) + 1);
    }
}

TEST_F(ConsumptionChart, EveryMovementOfThePeriodIsInABarFromItsFirstHours) {
    // Less than a day: one bar of the chart's whole width.
    Move(1, 3, 5, "2026-03-02 13:00:00");
    ChartOptions options;
    options.table = true;
    EXPECT_EQ(Page(At(2026, 3, 2, 8), At(2026, 3, 2, 20), options),
              Chart("02.03.2026", "02.03.2026", Bar("02.03.2026", "3 ", 5, 201, 800), Table(Cells({"02.03.2026", "5"}))));

    // 15.12 12:00 to 17.12 12:00: the movements of 16.12 00:00 and 11:58 lie in the first 24 hours.
    Move(2, 7, 3.5, "2025-12-16 00:00:00");
    Move(3, 8, 50, "2025-12-16 11:58:00");
    Move(4, 7, 10, "2025-12-16 12:00:00");
    Move(5, 9, 1, "2025-12-17 12:00:00");
    EXPECT_EQ(Page(At(2025, 12, 15, 12), At(2025, 12, 17, 12), options),
              Chart("15.12.2025", "17.12.2025",
                    Bar("16.12.2025", "7 8 ", 54, 217, 400) + Bar("16.12.2025", "7 ", 10, 41, 400) +
                        Bar("17.12.2025", "9 ", 1, 5, 400),
                    Table(Cells({"16.12.2025", "54"}) + Cells({"16.12.2025", "10"}) + Cells({"17.12.2025", "1"}))));
}

TEST_F(ConsumptionChart, OneItemCodeIsConvertedOnlyWhenChosen) {
    Move(1, 3, 5, "2026-03-02 13:00:00");
    ChartOptions options;
    options.codeText = "abc";
    EXPECT_NE(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options), "") << "every item: the text is not read";
    options.oneItem = true;
    EXPECT_THROW(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options), EConvertError);
    options.codeText = "0";
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options),
              Chart("01.03.2026", "03.03.2026",
                    Bar("01.03.2026", "", 0, 1, 400) + Bar("02.03.2026", "", 0, 1, 400) + Bar("03.03.2026", "", 0, 1, 400)));
}

}  // namespace
