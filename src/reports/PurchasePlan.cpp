#include "reports/PurchasePlan.h"

#include "catalogue/CatalogueTables.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ConsumptionReport.h"
#include "reports/RemainderPercent.h"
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

std::vector<std::string> PlanCells(const db::DataSet& items, const PlanColumns& columns) {
    return PlanRow(items).Cells(columns);
}

PlanRow::PlanRow(const db::DataSet& items)
    : isEquipment_(items.FieldByName(f::is_equipment)),
      code_(items.FieldByName(f::R_code)),
      name_(items.FieldByName(f::R_name)),
      year_(items.FieldByName(f::R_year_quant)),
      current_(items.FieldByName(f::R_current_quant)),
      comment_(items.FieldByName(f::R_comment)) {}

std::vector<std::string> PlanRow::Cells(const PlanColumns& columns) const {
    const bool isEquipment = isEquipment_.AsBoolean();
    const int32_t code = code_.AsInteger();
    std::string name = name_.AsString();
    const int64_t year = year_.AsCurrency();
    const int64_t current = current_.AsCurrency();
    std::string comment = comment_.AsString();

    int64_t toBuy = 0;
    if (__builtin_sub_overflow(year, current, &toBuy)) throw Exception("Floating point overflow");  // never wrapped
    std::vector<std::string> cells;
    cells.reserve(7);
    cells.push_back(text::IntToStr(code));
    cells.push_back(std::move(name));
    cells.push_back(text::QuantToStr(toBuy));
    cells.push_back(text::QuantToStr(current));
    if (columns.percent) cells.push_back(text::QuantToStr(RemainderPercent(current, year)));
    if (columns.notes) cells.push_back(std::move(comment));
    cells.push_back(KindWord(isEquipment));
    return cells;
}

std::optional<std::string> PurchasePlanPage(db::Query& items, const PlanColumns& columns) {
    items.Close();
    items.SQL.Clear();
    items.SQL.Add("SELECT * FROM REACTIV");
    items.Open();
    const int count = items.RecordCount();
    if (count == 0) return std::nullopt;
    const std::string title = "План по закупкам реактивов/оборудования";
    std::string page = ReportPageFrame::Head(title, title) + ReportPageFrame::TableHead(PlanHeader(columns));
    const PlanRow row(items);
    for (int recNo = 1; recNo <= count; ++recNo) {
        items.SetRecNo(recNo);
        ReportPageFrame::AppendRow(page, row.Cells(columns));
    }
    page += ReportPageFrame::Foot("План", os::Now());
    return page;
}

}  // namespace reports
