#include "reports/ConsumptionReport.h"

#include "catalogue/CatalogueTables.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace {

namespace f = catalogue::field;

struct Item {
    std::string name;
    std::string comment;
    bool isEquipment = false;
};

Item LookUp(db::Query& lookup, int32_t code) {
    lookup.Close();
    lookup.SQL.Clear();
    lookup.SQL.Add("SELECT R_name,R_comment,is_equipment FROM REACTIV where R_code=" + catalogue::IntCondition(code));
    lookup.Open();
    if (lookup.RecordCount() == 0) return {};
    lookup.First();
    return {lookup.FieldByName(f::R_name).AsString(), lookup.FieldByName(f::R_comment).AsString(),
            lookup.FieldByName(f::is_equipment).AsBoolean()};
}

bool Included(KindFilter filter, bool isEquipment) {
    switch (filter) {
        case KindFilter::All: return true;
        case KindFilter::Reagents: return !isEquipment;
        case KindFilter::Equipment: return isEquipment;
    }
    return false;
}

}  // namespace

std::string KindWord(bool isEquipment) { return isEquipment ? "оборудование" : "реактив"; }

int LoadPeriod(db::Query& period, text::TDateTime start, text::TDateTime end) {
    period.Close();
    period.SQL.Clear();
    period.SQL.Add("SELECT * FROM BALANSE");
    period.SQL.Add("WHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)");
    period.SQL.Add("ORDER BY BS_date");
    db::Param& from = period.ParamByName("Data_start");
    from.SetDataType(db::FieldType::DateTime);
    from.SetAsDateTime(start);
    db::Param& to = period.ParamByName("Data_end");
    to.SetDataType(db::FieldType::DateTime);
    to.SetAsDateTime(end);
    period.Open();
    return period.RecordCount();
}

std::vector<std::string> ReportHeader(const ReportColumns& columns) {
    std::vector<std::string> header = {"Код операции", "Кол-во (гр или шт)"};
    if (columns.name) header.emplace_back("Название");
    if (columns.comment) header.emplace_back("Комментарий");
    if (columns.date) header.emplace_back("Дата");
    if (columns.note) header.emplace_back("Примечания");
    if (columns.kind) header.emplace_back("Тип предмета");
    return header;
}

std::string ConsumptionReportPage(db::Query& period, db::Query& lookup, text::TDateTime start, text::TDateTime end,
                                  const ReportColumns& columns, KindFilter filter) {
    std::vector<ReportPageFrame::Cells> rows;
    const int count = period.RecordCount();
    for (int recNo = 1; recNo <= count; ++recNo) {
        period.SetRecNo(recNo);
        const int32_t code = period.FieldByName(f::R_code).AsInteger();
        const int64_t quantity = period.FieldByName(f::BS_ioquant).AsCurrency();
        const text::TDateTime date = period.FieldByName(f::BS_date).AsDateTime();
        const std::string note = period.FieldByName(f::BS_comment).AsString();
        const int32_t number = period.FieldByName(f::BS_code).AsInteger();
        const Item item = LookUp(lookup, code);
        ReportPageFrame::Cells& row = rows.emplace_back();
        if (!Included(filter, item.isEquipment)) continue;
        row.push_back(text::IntToStr(number));
        row.push_back(text::QuantToStr(quantity));
        if (columns.name) row.push_back(item.name);
        if (columns.comment) row.push_back(item.comment);
        if (columns.date) row.push_back(text::DateToStr(date));
        if (columns.note) row.push_back(note);
        if (columns.kind) row.push_back(KindWord(item.isEquipment));
    }
    return ReportPageFrame::Page("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования",
                                 ReportPageFrame::Period{start, end}, ReportHeader(columns), rows, "Отчет", os::Now());
}

}  // namespace reports
