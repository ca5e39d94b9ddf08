/*
 * Writes the purchase plan page by walking REACTIV once with a unidirectional query, one table row
 * per item, through a PlanRow that holds the row's fields. PlanRow::Read turns the current record
 * into figures, and Append writes them in PlanHeader's column order, so the two must change
 * together. The page goes into a PageOut, which passes pieces on between rows.
 */
#include "reports/PurchasePlan.h"

#include "catalogue/CatalogueTables.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ConsumptionReport.h"
#include "reports/RemainderPercent.h"
#include "reports/ReportFile.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace f = catalogue::field;

std::vector<std::string> PlanHeader(const PlanColumns& columns) {
    std::vector<std::string> header = {"Код предмета", "Название предмета", "Нужно докупить", "Остаток предмета, ед."};
    if (columns.percent) header.emplace_back("Остаток, процент");
    if (columns.notes) header.emplace_back("Примечания");
    header.emplace_back("Тип предмета");
    return header;
}

// The fields are looked up by name once; each row then reads its values through the same Field
// references as the walk moves.
PlanRow::PlanRow(const db::DataSet& items)
    : isEquipment_(items.FieldByName(f::is_equipment)),
      code_(items.FieldByName(f::R_code)),
      name_(items.FieldByName(f::R_name)),
      year_(items.FieldByName(f::R_year_quant)),
      current_(items.FieldByName(f::R_current_quant)),
      comment_(items.FieldByName(f::R_comment)) {}

namespace {

// A text field's value, escaped, as a cell written straight into the page.
void AppendTextCell(std::string& page, const db::Field& field) {
    page += "<td>";
    // The raw text is appended first and escaped in place, so a value that needs no escaping is
    // never copied.
    const size_t from = page.size();
    field.AppendString(page);
    ReportPageFrame::EscapeFrom(page, from);
    page += "</td>";
}

void AppendQuantCell(std::string& page, int64_t quant) {
    page += "<td>";
    text::AppendQuant(page, quant);
    page += "</td>";
}

}  // namespace

PlanRow::Figures PlanRow::Read(const PlanColumns& columns) const {
    Figures row{};
    row.isEquipment = isEquipment_.AsBoolean();
    row.code = code_.AsLargeInt();  // the table takes any 64-bit code
    const int64_t year = year_.AsCurrency();
    row.current = current_.AsCurrency();
    // The year's amount minus the stock gives the amount to buy; a difference outside 64 bits
    // raises instead of wrapping.
    if (__builtin_sub_overflow(year, row.current, &row.toBuy)) throw Exception("Floating point overflow");  // never wrapped
    // The percentage is computed only when its column is asked for, so a zero yearly consumption
    // fails only such a plan.
    if (columns.percent) row.percent = RemainderPercent(row.current, year);
    return row;
}

void PlanRow::Check(const PlanColumns& columns) const { Read(columns); }

void PlanRow::Append(std::string& page, const PlanColumns& columns) const {
    const Figures row = Read(columns);
    ReportPageFrame::AppendCell(page, text::IntToStr(row.code));
    AppendTextCell(page, name_);
    AppendQuantCell(page, row.toBuy);
    AppendQuantCell(page, row.current);
    if (columns.percent) AppendQuantCell(page, row.percent);
    if (columns.notes) AppendTextCell(page, comment_);
    ReportPageFrame::AppendCell(page, KindWord(row.isEquipment));
    ReportPageFrame::EndRow(page);
}

bool WritePurchasePlan(PageOut& page, db::Query& items, const PlanColumns& columns) {
    // Closed first so that the direction and the SQL can be changed.
    items.Close();
    // The items are walked once, row by row: only the current one is kept.
    items.SetUniDirectional(true);
    items.SQL.Clear();
    items.SQL.Add("SELECT * FROM REACTIV");
    items.Open();
    // Returns before anything is written, so an empty catalogue leaves the page as it was.
    if (items.Eof()) return false;
    const std::string title = "План по закупкам реактивов/оборудования";
    page.text += ReportPageFrame::Head(title, title);
    page.text += ReportPageFrame::TableHead(PlanHeader(columns));
    try {
        // Made once after Open and used for every row.
        const PlanRow row(items);
        for (; !items.Eof(); items.Next()) {
            row.Append(page.text, columns);
            page.Pass();
        }
    } catch (...) {
        items.Close();  // a walk left halfway would hold its read transaction while the window stays open
        throw;
    }
    page.text += ReportPageFrame::Foot("План", os::Now());
    return true;
}

std::optional<std::string> PurchasePlanPage(db::Query& items, const PlanColumns& columns) {
    PageOut page;
    // A plain PageOut never flushes, so the whole page stays in text.
    if (!WritePurchasePlan(page, items, columns)) return std::nullopt;
    return std::move(page.text);
}

}  // namespace reports
