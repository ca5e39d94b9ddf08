/*
 * Builds consumption chart pages from outgoing movements seeded through ReportFixture and compares
 * each page with one put together from Bar, Chart and Table. Page loads the period into the
 * fixture's query and hands it, with the bounds and options, to ConsumptionChartPage. The numbers
 * traced here are the bar count and width per period length, the rounding of quantities, the scale
 * and heights, and each bar's date label. Options decide whether a table follows the bars and
 * whether only one item's code is drawn.
 */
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
    // Bound to the catalogue in the constructor. LoadPeriod refills it on every Page call, so a
    // test can build several pages from the same movements.
    db::Query period;

    ConsumptionChart() { period.SetDatabaseName(catalogue.Alias()); }

    // The chart gets the same start and end that filled the period, since the bars are counted
    // from those bounds and not from the rows.
    std::string Page(text::TDateTime start, text::TDateTime end, const ChartOptions& options) {
        reports::LoadPeriod(period, start, end);
        return reports::ConsumptionChartPage(period, start, end, options);
    }

    // One input element per day. `codes` lists the day's item codes, each followed by a space, in
    // the order the page writes them; `sum` is the day's rounded total; height and width are in
    // pixels.
    static std::string Bar(const std::string& date, const std::string& codes, int sum, int height, int width) {
        return "<input alt=\"Дата: " + date + ". Расходованы объекты " + codes + "в общем количестве " +
               std::to_string(sum) +
               " единиц.\" type=\"text\" value=\"\" readonly onmouseover=\"window.status=this.alt\" "
               "onclick=\"alert(this.alt)\" style=\"border: 0px; background-color: #000080; height:" +
               std::to_string(height) + "px; width:" + std::to_string(width) + "px\">";
    }

    // `table` stays empty when options.table is off. Every expected page carries the same build
    // time line.
    static std::string Chart(const std::string& from, const std::string& to, const std::string& bars,
                             const std::string& table = "") {
        return Head("График расхода реактивов/оборудования", "График расхода реактивов/оборудования") +
               PeriodLine(from, to) + "<hr noshade color=\"gray\">" + bars +
               "<br>&#8593; Количество / Дата &#8594;<br><hr noshade color=\"gray\"><br><br>" + table +
               "<br>График построен: 10.03.2026 14:05:09</body></html>";
    }

    // The table has a header row, then one row per day that has movements; empty days get none.
    static std::string Table(const std::string& rows) {
        return TableStart + Cells({"Дата", "Кол-во ед.изм."}) + rows + "</tr></table>";
    }
};

TEST_F(ConsumptionChart, BarsPerDayScaledToTheLargestSingleMovement) {
    Move(1, 7, 2.5, "2026-03-01 18:00:00");   // day 0: the first 24 hours
    Move(2, 7, 10, "2026-03-02 13:00:00");    // day 1
    Move(3, 7, 5, "2026-03-03 13:00:00");     // day 2
    Move(4, 12, 15, "2026-03-03 15:00:00");   // day 2
    Move(5, 7, 0.5, "2026-03-04 12:00:00");   // the end itself, in day 2: rounds to 0
    ChartOptions options;
    // Traced: day 0 sums 2.5, which rounds to 2, so its height is 2 * (200 / 15) + 1 = 27. Day 1
    // gives 2 * 66 + 1 = 133. Day 2 sums 5 + 15 + 0 = 20, giving 267. In these expectations a day
    // with movements is labelled with the date of its last movement, here 04.03.
    options.table = true;
    // Days 0 to 2 in bars of 800 / 3 pixels; the scale is 15, so a day's height is 2 * (S * 100 / 15) + 1.
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 12), options),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "7 ", 2, 27, 266) + Bar("02.03.2026", "7 ", 10, 133, 266) +
                        Bar("04.03.2026", "7 12 7 ", 20, 267, 266),
                    Table(Cells({"01.03.2026", "2"}) + Cells({"02.03.2026", "10"}) + Cells({"04.03.2026", "20"}))));

    // Only code 12 is drawn, so days 0 and 1 are empty, with height 1 and no codes. Day 2 holds
    // its 15 on 03.03, and the scale of 15 gives 2 * 100 + 1 = 201.
    options.table = false;
    options.oneItem = true;
    options.codeText = "12";
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 12), options),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "", 0, 1, 266) + Bar("02.03.2026", "", 0, 1, 266) +
                        Bar("03.03.2026", "12 ", 15, 201, 266)))
        << "an empty day names the date on which it begins";
}

TEST_F(ConsumptionChart, AUnidirectionalPeriodGivesTheSameChart) {
    // The window may walk the period row by row instead of holding it; the chart must not read its
    // record count, which then counts only the rows read so far.
    Move(1, 7, 10, "2026-03-02 13:00:00");
    // The end below is 03.03 15:00, so the last movement lies exactly on the end and is counted.
    Move(2, 12, 5, "2026-03-03 13:00:00");
    Move(3, 7, 5, "2026-03-03 15:00:00");
    ChartOptions options;
    options.table = true;
    // Scale 10, the largest single movement: day 1 has 10 and day 2 has 5 + 5, both 2 * 100 + 1 =
    // 201. The 2 days and 3 hours make 3 bars of 266.
    const std::string expected =
        Chart("01.03.2026", "03.03.2026",
              Bar("01.03.2026", "", 0, 1, 266) + Bar("02.03.2026", "7 ", 10, 201, 266) + Bar("03.03.2026", "12 7 ", 10, 201, 266),
              Table(Cells({"02.03.2026", "10"}) + Cells({"03.03.2026", "10"})));
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 15), options), expected);
    // The period is closed before its direction changes; the next Page loads it again, now read
    // only forwards.
    period.Close();
    period.SetUniDirectional(true);
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 15), options), expected);
}

// Each movement is rounded on its own before summing: 3.5 gives 4 and 2.5 gives 2, so the scale is
// 4. Day 1 is 2 * 100 + 1 = 201, and day 2, 2 + 4 = 6, gives 2 * 150 + 1 = 301, taller than a
// full-scale bar.
TEST_F(ConsumptionChart, QuantitiesRoundHalvesToEvenAndADaySumMayRiseAboveTheScale) {
    Move(1, 3, 3.5, "2026-03-02 13:00:00");   // 4
    Move(2, 3, 2.5, "2026-03-03 13:00:00");   // 2
    Move(3, 3, 4, "2026-03-03 14:00:00");     // 4: the day sums to 6 over a scale of 4
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 4, 11), {}),
              Chart("01.03.2026", "04.03.2026",
                    Bar("01.03.2026", "", 0, 1, 266) + Bar("02.03.2026", "3 ", 4, 201, 266) +
                        Bar("03.03.2026", "3 3 ", 6, 301, 266)));
}

TEST_F(ConsumptionChart, OneBarPerDayOfThePeriodTheLastRunningToItsEnd) {
    // One unit at the start, one at the end and one at each whole day between: each in exactly one bar.
    struct Case {
        int minutes;  // the period's length
        int bars;
        int width;
    };
    // Bar width is 800 divided by the bar count, rounded down: 1441 minutes give 2 bars of 400 and
    // 3 days 3 hours give 4 of 200. It never drops below 1 pixel, so 1000 days give 1000 bars of 1
    // and the chart outgrows 800, which the last check allows for.
    for (const Case& c : {Case{0, 1, 800}, Case{720, 1, 800}, Case{1440, 1, 800}, Case{1441, 2, 400},
                          Case{3 * 1440, 3, 266}, Case{3 * 1440 + 180, 4, 200}, Case{800 * 1440, 800, 1},
                          Case{365 * 1440 + 1, 366, 2}, Case{1000 * 1440, 1000, 1}}) {
        SCOPED_TRACE(c.minutes);
        const std::string minutes = std::to_string(c.minutes);
        catalogue.Exec("DELETE FROM BALANSE");
        // Fills one unit at the start and at each whole day strictly inside the period, plus one
        // at the end itself. For 0 minutes the recursive part gives no row below 0, so only the
        // end row remains.
        catalogue.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date) "
                       "WITH RECURSIVE m(x) AS (SELECT 0 UNION ALL SELECT x+1440 FROM m WHERE x+1440<" + minutes +
                       ") SELECT x,3,0,1,datetime('2026-03-01 12:00:00','+'||x||' minutes') FROM m WHERE x<" + minutes +
                       " UNION ALL SELECT 0,3,0,1,datetime('2026-03-01 12:00:00','+" + minutes + " minutes')");
        const int moves = std::stoi(catalogue.Scalar("SELECT count(*) FROM BALANSE"));
        const text::TDateTime start = At(2026, 3, 1, 12);
        const std::string page = Page(start, start + c.minutes / 1440.0, {});
        int bars = 0, units = 0;
        const std::string width = "width:" + std::to_string(c.width) + "px\">";
        // Walks every bar in the page, adding up the units named in its alt text and checking its
        // width.
        for (size_t at = page.find("<input alt="); at != std::string::npos; at = page.find("<input alt=", at + 1)) {
            ++bars;
            const size_t sum = page.find("в общем количестве ", at) + std::string("в общем количестве ").size();
            units += std::stoi(page.substr(sum));
            // The "px; width:" match plus 4 points at "width:", where the expected text begins.
            EXPECT_EQ(page.compare(page.find("px; width:", at) + 4, width.size(), width), 0) << "bar " << bars;
        }
        EXPECT_EQ(bars, c.bars);
        // The units across all bars equal the rows inserted: no movement is lost at a day boundary
        // or counted twice.
        EXPECT_EQ(units, moves) << "every movement of the period in one bar";
        if (c.bars <= 800) {
            EXPECT_LE(bars * c.width, 800) << "the chart's width";
        }
    }
}

TEST_F(ConsumptionChart, EveryMovementOfThePeriodIsInABarFromItsFirstHours) {
    // Less than a day: one bar of the chart's whole width.
    Move(1, 3, 5, "2026-03-02 13:00:00");
    ChartOptions options;
    options.table = true;
    // Twelve hours give one bar of the full 800. The single 5 is its own scale, so its height is
    // 201.
    EXPECT_EQ(Page(At(2026, 3, 2, 8), At(2026, 3, 2, 20), options),
              Chart("02.03.2026", "02.03.2026", Bar("02.03.2026", "3 ", 5, 201, 800), Table(Cells({"02.03.2026", "5"}))));

    // 15.12 12:00 to 17.12 12:00: the movements of 16.12 00:00 and 11:58 lie in the first 24 hours,
    // the end itself in the second.
    Move(2, 7, 3.5, "2025-12-16 00:00:00");
    Move(3, 8, 50, "2025-12-16 11:58:00");
    Move(4, 7, 10, "2025-12-16 12:00:00");
    Move(5, 9, 1, "2025-12-17 12:00:00");
    // Movement 1 lies outside this period. Day 0 holds 4 (3.5 rounded) and 50, so 54 against a
    // scale of 50 gives 2 * 108 + 1 = 217. Day 1 holds 10 and 1, so 11 gives 2 * 22 + 1 = 45. Two
    // bars are 400 wide.
    EXPECT_EQ(Page(At(2025, 12, 15, 12), At(2025, 12, 17, 12), options),
              Chart("15.12.2025", "17.12.2025",
                    Bar("16.12.2025", "7 8 ", 54, 217, 400) + Bar("17.12.2025", "7 9 ", 11, 45, 400),
                    Table(Cells({"16.12.2025", "54"}) + Cells({"17.12.2025", "11"}))));
}

TEST_F(ConsumptionChart, OneItemCodeIsConvertedOnlyWhenChosen) {
    Move(1, 3, 5, "2026-03-02 13:00:00");
    ChartOptions options;
    options.codeText = "abc";
    EXPECT_NE(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options), "") << "every item: the text is not read";
    options.oneItem = true;
    // Once one item is chosen the code text must convert to a number; "abc" raises EConvertError
    // instead of giving a page.
    EXPECT_THROW(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options), EConvertError);
    options.codeText = "0";
    // Code 0 matches no movement, so the two days of the period show as two empty bars of 400.
    EXPECT_EQ(Page(At(2026, 3, 1, 12), At(2026, 3, 3, 12), options),
              Chart("01.03.2026", "03.03.2026",
                    Bar("01.03.2026", "", 0, 1, 400) + Bar("02.03.2026", "", 0, 1, 400)));
}

}  // namespace
