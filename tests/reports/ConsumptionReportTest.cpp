/*
 * Builds consumption report pages from seeded items and movements and compares each with a page
 * built from Report and Cells. Page first loads outgoing movements between the bounds into
 * `period`, then hands both queries to ConsumptionReportPage, which looks up each movement's item
 * through `lookup`. The tests fix which movements the period holds and in what order, which
 * columns and kind filter give which cells, which item row names a code, and that the page stays
 * the same without indexes and when the period is read only forwards.
 */
#include "reports/ConsumptionReport.h"

#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "ReportFixture.h"

namespace {

using reports::KindFilter;
using reports::ReportColumns;

class ConsumptionReport : public ReportFixture {
protected:
    // Refilled by LoadPeriod on every Page call.
    db::Query period;
    // The page's item lookup. Its state after a page is checked in the last test.
    db::Query lookup;

    ConsumptionReport() {
        period.SetDatabaseName(catalogue.Alias());
        lookup.SetDatabaseName(catalogue.Alias());
    }

    std::string Page(text::TDateTime start, text::TDateTime end, const ReportColumns& columns, KindFilter filter) {
        reports::LoadPeriod(period, start, end);
        return reports::ConsumptionReportPage(period, lookup, start, end, columns, filter);
    }

    // Every expected page has the same period line and build time, so the tables differ only in
    // the part passed in.
    static std::string Report(const std::string& table) {
        return Head("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования") +
               PeriodLine("01.03.2026", "05.03.2026") + TableStart + table +
               "</tr></table><br>Отчет сформирован: 10.03.2026 14:05:09</body></html>";
    }
};

TEST_F(ConsumptionReport, PeriodHoldsOutgoingMovementsBetweenTheWholeBoundsInDateOrder) {
    Move(1, 7, 1, "2026-03-01 09:00:00");          // the start's date, before its time of day
    Move(2, 7, 1, "2026-03-01 00:00:00");          // the start's date, no time of day
    Move(3, 7, 1, "2026-03-04 08:00:00");
    Move(4, 7, 1, "2026-03-02 14:00:00");
    Move(5, 7, 1, "2026-03-03 10:00:00", "", true);  // incoming
    Move(6, 7, 1, "2026-03-05 14:00:00");          // exactly the end: included
    Move(7, 7, 1, "2026-03-05 14:00:01");          // the end's date, after its time of day
    Move(8, 7, 1, "2026-03-01 14:00:00");          // exactly the start: included
    // Counted rows: movements 8, 4, 3 and 6, with both bounds included at their full date and
    // time. Movements 1, 2 and 7 fall outside by time of day, and 5 is incoming.
    EXPECT_EQ(reports::LoadPeriod(period, At(2026, 3, 1, 14), At(2026, 3, 5, 14)), 4);
    std::vector<int> numbers;
    for (int recNo = 1; recNo <= period.RecordCount(); ++recNo) {
        period.SetRecNo(recNo);
        numbers.push_back(period.FieldByName("BS_code").AsInteger());
    }
    // Date order, not code order: 8 on 01.03 14:00 comes first and 6 on the end comes last.
    EXPECT_EQ(numbers, (std::vector<int>{8, 4, 3, 6}));
    // Bounds given in reverse select nothing; nothing here swaps them.
    EXPECT_EQ(reports::LoadPeriod(period, At(2026, 3, 5, 14), At(2026, 3, 1, 14)), 0) << "start after end";
}

TEST_F(ConsumptionReport, ColumnsAndKindFilterGiveTheExactPage) {
    // The name and comment hold characters that the "every column" case expects escaped as
    // entities.
    Item(7, "Спирт <96%> & Co", "Склянка \"А\"", false);
    Item(12, "Колба", "", true);
    Move(1, 7, 12.5, "2026-03-02 10:00:00", "для <опыта>");
    Move(2, 12, 3, "2026-03-03 00:00:00");
    // Code 99 has no item row: its name and comment cells stay empty and its kind shows as
    // reagent.
    Move(3, 99, 1, "2026-03-04 11:00:00", "нет предмета");
    const std::string header = "<td>Код операции</td><td>Кол-во (гр или шт)</td>";

    struct Case {
        const char* name;
        ReportColumns columns;
        KindFilter filter;
        std::string table;
    };
    // The five column flags turn on name, comment, date, notes and kind in that order;
    // value-initialised columns show only the kind. Quantities here use a comma, unlike the next
    // test, which sets '.'.
    const Case cases[] = {
        {"defaults", {}, KindFilter::All,
         Cells({"Код операции", "Кол-во (гр или шт)", "Тип предмета"}) + Cells({"1", "12,5", "реактив"}) +
             Cells({"2", "3", "оборудование"}) + Cells({"3", "1", "реактив"})},
        {"every column", {true, true, true, true, true}, KindFilter::All,
         Cells({"Код операции", "Кол-во (гр или шт)", "Название", "Комментарий", "Дата", "Примечания", "Тип предмета"}) +
             Cells({"1", "12,5", "Спирт &lt;96%&gt; &amp; Co", "Склянка &quot;А&quot;", "02.03.2026",
                    "для &lt;опыта&gt;", "реактив"}) +
             Cells({"2", "3", "Колба", "", "03.03.2026", "", "оборудование"}) +
             Cells({"3", "1", "", "", "04.03.2026", "нет предмета", "реактив"})},
        {"no optional column, reagents only", {false, false, false, false, false}, KindFilter::Reagents,
         Cells({"Код операции", "Кол-во (гр или шт)"}) + Cells({"1", "12,5"}) + "</tr><tr>" + Cells({"3", "1"})},
        {"equipment only: excluded movements leave empty rows", {}, KindFilter::Equipment,
         Cells({"Код операции", "Кол-во (гр или шт)", "Тип предмета"}) + "</tr><tr>" +
             Cells({"2", "3", "оборудование"}) + "</tr><tr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The period is the same for every case; only the columns and filter change the expected
        // table.
        EXPECT_EQ(Page(At(2026, 3, 1, 14), At(2026, 3, 5, 14), c.columns, c.filter), Report(c.table));
    }
}

// Both item rows of code 7 exist; the first one inserted, equipment, names both movements.
TEST_F(ConsumptionReport, FirstItemRowOfACodeCountsAndQuantitiesFollowTheRegionalSeparator) {
    Item(7, "Первый", "", true);
    Item(7, "Второй", "", false);
    Move(1, 7, 12.5, "2026-03-02 10:00:00");
    Move(2, 7, 0.0001, "2026-03-02 11:00:00");
    // The separator is read when the page is built: 12.5 prints as "12.5" and 0.0001 as "0.0001".
    text::Regional().DecimalSeparator = '.';
    ReportColumns columns;
    columns.name = true;
    EXPECT_EQ(Page(At(2026, 3, 1, 14), At(2026, 3, 5, 14), columns, KindFilter::All),
              Report(Cells({"Код операции", "Кол-во (гр или шт)", "Название", "Тип предмета"}) +
                     Cells({"1", "12.5", "Первый", "оборудование"}) + Cells({"2", "0.0001", "Первый", "оборудование"})));
}

// Both rows of code 7 and of code 12 exist; each movement takes the first one inserted. The row
// with a NULL code is never matched, so movement 4, code 0, takes "Нулевой", and code 99 gets
// empty cells.
TEST_F(ConsumptionReport, SameRowsWithAndWithoutIndexesAndOnAUnidirectionalPeriod) {
    Item(7, "Первый семь", "первая строка", false);
    Item(12, "Весы", "", true);
    Item(7, "Второй семь", "вторая строка", true);
    catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment) VALUES (NULL,'Без кода',1)");
    Item(0, "Нулевой", "", false);
    Item(12, "Весы вторые", "", false);
    Move(1, 12, 1, "2026-03-02 10:00:00");
    Move(2, 7, 2, "2026-03-02 11:00:00");
    Move(3, 99, 3, "2026-03-03 10:00:00");
    Move(4, 0, 4, "2026-03-03 11:00:00");
    Move(5, 7, 5, "2026-03-04 10:00:00");
    // Flags as above: name, comment and kind on; date and notes off.
    const ReportColumns columns{true, true, false, false, true};
    // The first row of a code names it; a row without a code names nothing, not even code 0.
    const std::string expected = Report(
        Cells({"Код операции", "Кол-во (гр или шт)", "Название", "Комментарий", "Тип предмета"}) +
        Cells({"1", "1", "Весы", "", "оборудование"}) + Cells({"2", "2", "Первый семь", "первая строка", "реактив"}) +
        Cells({"3", "3", "", "", "реактив"}) + Cells({"4", "4", "Нулевой", "", "реактив"}) +
        Cells({"5", "5", "Первый семь", "первая строка", "реактив"}));

    struct Case {
        const char* name;
        const char* change;  // to the catalogue, before the page
        bool unidirectional;
    };
    // The index drops add up from case to case: "no index at all" has all three gone, since each
    // earlier DROP stays.
    const Case cases[] = {
        {"the shipped indexes", "", false},
        {"read row by row", "", true},
        {"no index on the item code", "DROP INDEX REACTIV_R_code", false},
        {"no index at all", "DROP INDEX BALANSE_BS_date", false},
        {"no index at all, row by row", "DROP INDEX BALANSE_R_code", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty change string leaves the catalogue as it is.
        if (*c.change) catalogue.Exec(c.change);
        // Closed first, so the direction change takes effect when Page reloads the period.
        period.Close();
        period.SetUniDirectional(c.unidirectional);
        EXPECT_EQ(Page(At(2026, 3, 1, 14), At(2026, 3, 5, 14), columns, KindFilter::All), expected);
        // The lookup query stays on the last movement's item, its first row first.
        ASSERT_TRUE(lookup.Active());
        // The last movement is code 7, which has two item rows; First moves to the one inserted
        // first.
        lookup.First();
        EXPECT_EQ(lookup.FieldByName("R_name").AsString(), "Первый семь");
        EXPECT_EQ(lookup.RecordCount(), 2);
    }
}

}  // namespace
