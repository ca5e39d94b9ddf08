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
    const bool isEquipment = items.FieldByName(f::is_equipment).AsBoolean();
    const int32_t code = items.FieldByName(f::R_code).AsInteger();
    const std::string name = items.FieldByName(f::R_name).AsString();
    const int64_t year = items.FieldByName(f::R_year_quant).AsCurrency();
    const int64_t current = items.FieldByName(f::R_current_quant).AsCurrency();
    const std::string comment = items.FieldByName(f::R_comment).AsString();

    int64_t toBuy = 0;
    if (__builtin_sub_overflow(year, current, &toBuy)) throw Exception("Floating point overflow");  // never wrapped
    std::vector<std::string> cells = {text::IntToStr(code), name, text::QuantToStr(toBuy),
                                      text::QuantToStr(current)};
    if (columns.percent) cells.push_back(text::QuantToStr(RemainderPercent(current, year)));
    if (columns.notes) cells.push_back(comment);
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
    std::vector<ReportPageFrame::Cells> rows;
    for (int recNo = 1; recNo <= count; ++recNo) {
        items.SetRecNo(recNo);
        rows.push_back(PlanCells(items, columns));
    }
    const std::string title = "План по закупкам реактивов/оборудования";
    return ReportPageFrame::Page(title, title, std::nullopt, PlanHeader(columns), rows, "План", os::Now());
}

}  // namespace reports
