/*
 * Checks reports::PurchasePlanPage against whole pages rebuilt with the fixture's helpers. Rows
 * are inserted into the empty catalogue, the page is made from the fixture's query and compared
 * byte for byte, and the optional column sets are tried in turn. Plan wraps a table body in the
 * head, table start, closing tags and a footer stamped with the fixture's fixed now. The later
 * tests pin how a zero yearly quantity and very large quantities fail.
 */
#include "reports/PurchasePlan.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "ReportFixture.h"

namespace {

using reports::PlanColumns;

// The query items is bound to the test catalogue's alias in the constructor, so each test hands
// the report a query that reads the rows it inserted.
class PurchasePlan : public ReportFixture {
protected:
    db::Query items;

    PurchasePlan() { items.SetDatabaseName(catalogue.Alias()); }

    // The table is expected to end with a row opened by Cells; the trailing </tr> closes that
    // empty row before </table>.
    static std::string Plan(const std::string& table) {
        return Head("План по закупкам реактивов/оборудования", "План по закупкам реактивов/оборудования") + TableStart +
               table + "</tr></table><br>План сформирован: 10.03.2026 14:05:09</body></html>";
    }
};

TEST_F(PurchasePlan, EmptyCatalogueGivesNoPage) { EXPECT_EQ(reports::PurchasePlanPage(items, {true, true}), std::nullopt); }

TEST_F(PurchasePlan, ColumnsGiveTheExactPage) {
    // Item 7 has yearly 10 and current 12.5, so the need is 10 - 12.5 = -2,5 and the percentage
    // 12.5 / 10 * 100 = 125; decimals use a comma, and markup in the name and comment is escaped.
    Item(7, "Спирт <96%> & Co", "Склянка \"А\"", false, 10, 12.5);
    // Item 12 has yearly 3 and current 1: a need of 2 and a percentage of 33,3333, rounded to four
    // decimals.
    Item(12, "Колба", "хрупкая", true, 3, 1);
    struct Case {
        const char* name;
        PlanColumns columns;
        std::string table;
    };
    const Case cases[] = {
        {"both unchecked", {false, false},
         Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.", "Тип предмета"}) +
             Cells({"7", "Спирт &lt;96%&gt; &amp; Co", "-2,5", "12,5", "реактив"}) +
             Cells({"12", "Колба", "2", "1", "оборудование"})},
        {"both checked", {true, true},
         Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.", "Остаток, процент",
                "Примечания", "Тип предмета"}) +
             Cells({"7", "Спирт &lt;96%&gt; &amp; Co", "-2,5", "12,5", "125", "Склянка &quot;А&quot;", "реактив"}) +
             Cells({"12", "Колба", "2", "1", "33,3333", "хрупкая", "оборудование"})},
        {"notes only", {true, false},
         Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.", "Примечания",
                "Тип предмета"}) +
             Cells({"7", "Спирт &lt;96%&gt; &amp; Co", "-2,5", "12,5", "Склянка &quot;А&quot;", "реактив"}) +
             Cells({"12", "Колба", "2", "1", "хрупкая", "оборудование"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reports::PurchasePlanPage(items, c.columns), Plan(c.table));
    }
}

TEST_F(PurchasePlan, ZeroYearlyConsumptionFailsThePercentageOnly) {
    Item(5, "Весы", "", true, 0, 2);
    Item(6, "Гиря", "", true, 0, 0);
    try {
        // The second column flag asks for the percentage, which divides by the zero yearly
        // quantity; the default columns afterwards still give need = yearly - current for both
        // items.
        reports::PurchasePlanPage(items, {false, true});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point division by zero");
    }
    EXPECT_FALSE(items.Active()) << "a failed plan keeps its walk open";
    EXPECT_EQ(reports::PurchasePlanPage(items, {}),
              Plan(Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.", "Тип предмета"}) +
                   Cells({"5", "Весы", "-2", "2", "оборудование"}) + Cells({"6", "Гиря", "0", "0", "оборудование"})));
}

TEST_F(PurchasePlan, LargeQuantitiesKeepTheirDigitsAndADifferenceBeyondTheRangeFails) {
    Item(7, "Много", "", false, 99999999999999, 1);
    EXPECT_EQ(reports::PurchasePlanPage(items, {}),
              Plan(Cells({"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед.", "Тип предмета"}) +
                   Cells({"7", "Много", "99999999999998", "1", "реактив"})));
    // Each quantity is accepted on its own, but the need, 922337203685477 - (-922337203685477), is
    // twice as large and the page fails with an overflow.
    Item(8, "Слишком много", "", false, 922337203685477, -922337203685477);
    try {
        reports::PurchasePlanPage(items, {});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point overflow");
    }
}

}  // namespace
