/*
 * Tests ReportPageFrame by itself: Page assembles the head, an optional period line, a header row,
 * escaped data rows and a footer naming the given moment, and Head alone gives the page start that
 * Page begins with.
 */
#include "reports/ReportPageFrame.h"

#include <gtest/gtest.h>

#include "platform/text/Regional.h"

namespace {

using reports::ReportPageFrame;

const text::TDateTime Moment = text::EncodeDateTime({2026, 3, 1, 14, 5, 9, 0});

TEST(ReportPageFrameTest, PageWithPeriodEscapesCellsAndEndsWithAnEmptyRow) {
    // The period shows dates only, the time of day dropped; the empty second row becomes a bare
    // </tr><tr>, and the closing </tr> completes the row it leaves open.
    const std::string page = ReportPageFrame::Page(
        "Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования",
        ReportPageFrame::Period{text::EncodeDateTime({2026, 2, 1, 9, 30, 0, 0}), Moment}, {"Код операции", "Название"},
        {{"3", R"(A&B <x> "q")"}, {}}, "Отчет", Moment);
    EXPECT_EQ(page,
              R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><title>)html"
              "Отчет по расходу реактивов/оборудования</title></head><body><h1>Отчет по расходам реактивов/оборудования</h1>"
              R"html(<p align="right"><i>Период между 01.02.2026 и 01.03.2026.</i></p>)html"
              R"html(<table border="1" bordercolorlight="#FFFFFF"><tr><td>Код операции</td><td>Название</td></tr><tr>)html"
              "<td>3</td><td>A&amp;B &lt;x&gt; &quot;q&quot;</td></tr><tr>"
              "</tr><tr>"
              "</tr></table><br>Отчет сформирован: 01.03.2026 14:05:09</body></html>");
}

TEST(ReportPageFrameTest, PageWithoutPeriodAndChartHead) {
    const std::string head = ReportPageFrame::Head("План", "План");
    EXPECT_EQ(head, R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><title>)html"
                    "План</title></head><body><h1>План</h1>");
    // Without a period no period line appears, and with no rows only the header row comes before
    // the closing.
    const std::string page = ReportPageFrame::Page("План", "План", std::nullopt, {"Код"}, {}, "План", Moment);
    EXPECT_EQ(page, head + R"html(<table border="1" bordercolorlight="#FFFFFF"><tr><td>Код</td></tr><tr>)html"
                           "</tr></table><br>План сформирован: 01.03.2026 14:05:09</body></html>");
}

}  // namespace
