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

PlanRow::PlanRow(const db::DataSet& items)
    : isEquipment_(items.FieldByName(f::is_equipment)),
      code_(items.FieldByName(f::R_code)),
      name_(items.FieldByName(f::R_name)),
      year_(items.FieldByName(f::R_year_quant)),
      current_(items.FieldByName(f::R_current_quant)),
      comment_(items.FieldByName(f::R_comment)) {}

void PlanRow::Append(std::string& page, const PlanColumns& columns) const {
    const bool isEquipment = isEquipment_.AsBoolean();
    const int32_t code = code_.AsInteger();
    const int64_t year = year_.AsCurrency();
    const int64_t current = current_.AsCurrency();

    int64_t toBuy = 0;
    if (__builtin_sub_overflow(year, current, &toBuy)) throw Exception("Floating point overflow");  // never wrapped
    ReportPageFrame::AppendCell(page, text::IntToStr(code));
    ReportPageFrame::AppendCell(page, name_.AsString());
    ReportPageFrame::AppendCell(page, text::QuantToStr(toBuy));
    ReportPageFrame::AppendCell(page, text::QuantToStr(current));
    if (columns.percent) ReportPageFrame::AppendCell(page, text::QuantToStr(RemainderPercent(current, year)));
    if (columns.notes) ReportPageFrame::AppendCell(page, comment_.AsString());
    ReportPageFrame::AppendCell(page, KindWord(isEquipment));
    ReportPageFrame::EndRow(page);
}

bool WritePurchasePlan(PageOut& page, db::Query& items, const PlanColumns& columns) {
    items.Close();
    items.SQL.Clear();
    items.SQL.Add("SELECT * FROM REACTIV");
    items.Open();
    const int count = items.RecordCount();
    if (count == 0) return false;
    const std::string title = "План по закупкам реактивов/оборудования";
    page.text += ReportPageFrame::Head(title, title);
    page.text += ReportPageFrame::TableHead(PlanHeader(columns));
    const PlanRow row(items);
    for (int recNo = 1; recNo <= count; ++recNo) {
        items.SetRecNo(recNo);
        row.Append(page.text, columns);
        page.Pass();
    }
    page.text += ReportPageFrame::Foot("План", os::Now());
    return true;
}

std::optional<std::string> PurchasePlanPage(db::Query& items, const PlanColumns& columns) {
    PageOut page;
    if (!WritePurchasePlan(page, items, columns)) return std::nullopt;
    return std::move(page.text);
}

}  // namespace reports
