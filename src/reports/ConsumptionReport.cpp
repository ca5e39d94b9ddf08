#include "reports/ConsumptionReport.h"

#include <optional>

#include "catalogue/CatalogueTables.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ReportFile.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace {

namespace f = catalogue::field;

// Leaves `lookup` open on the rows of one code, as a lookup per movement would have left it.
void LookUp(db::Query& lookup, int32_t code) {
    lookup.Close();
    lookup.SQL.Clear();
    lookup.SQL.Add("SELECT R_name,R_comment,is_equipment FROM REACTIV where R_code=:code");
    lookup.ParamByName("code").SetAsInteger(code);
    lookup.Open();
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

std::unordered_map<int64_t, ItemText> ItemsByCode(const std::string& alias, SharedCode rule, bool withDetails) {
    db::Query items;
    items.SetDatabaseName(alias);
    items.SetUniDirectional(true);
    // Another type never equals a movement's integer code: the INTEGER column keeps whole numbers as integers.
    items.SQL.Add(withDetails ? "SELECT R_code,R_name,R_comment,is_equipment FROM REACTIV" : "SELECT R_code,R_name FROM REACTIV");
    items.SQL.Add("WHERE typeof(R_code)='integer' ORDER BY rowid");
    items.Open();
    std::unordered_map<int64_t, ItemText> byCode;
    const db::Field& code = items.Fields(0);
    const db::Field& name = items.Fields(1);
    for (; !items.Eof(); items.Next()) {
        const auto [at, added] = byCode.try_emplace(code.AsLargeInt());
        if (!added && rule == SharedCode::FirstRow) continue;
        ItemText& item = at->second;
        item.name = name.AsString();
        if (withDetails) {
            item.comment = items.Fields(2).AsString();
            item.isEquipment = items.Fields(3).AsBoolean();
        }
    }
    return byCode;
}

const char* KindWord(bool isEquipment) { return isEquipment ? "оборудование" : "реактив"; }

namespace {

// The period's outgoing movements, whole date-times, both bounds included.
void SetPeriod(db::Query& query, const char* select, text::TDateTime start, text::TDateTime end) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(select);
    query.SQL.Add("WHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)");
    db::Param& from = query.ParamByName("Data_start");
    from.SetDataType(db::FieldType::DateTime);
    from.SetAsDateTime(start);
    db::Param& to = query.ParamByName("Data_end");
    to.SetDataType(db::FieldType::DateTime);
    to.SetAsDateTime(end);
}

}  // namespace

int LoadPeriod(db::Query& period, text::TDateTime start, text::TDateTime end) {
    SetPeriod(period, "SELECT * FROM BALANSE", start, end);
    period.SQL.Add("ORDER BY BS_date");
    period.Open();
    return period.RecordCount();
}

int CountPeriod(db::Query& counter, text::TDateTime start, text::TDateTime end) {
    SetPeriod(counter, "SELECT count(*) FROM BALANSE", start, end);
    counter.Open();
    const int count = counter.Fields(0).AsInteger();
    counter.Close();
    return count;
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

namespace {

using Items = std::unordered_map<int64_t, ItemText>;

// The item of a movement's code; no row gives empty texts and a reagent.
const ItemText& ItemOf(const Items& items, int64_t code) {
    static const ItemText none;
    const auto found = items.find(code);
    return found != items.end() ? found->second : none;
}

}  // namespace

void WriteConsumptionReport(PageOut& page, db::Query& period, db::Query& lookup, text::TDateTime start,
                            text::TDateTime end, const ReportColumns& columns, KindFilter filter) {
    // The items and the last lookup read one snapshot, so the page names each item as one lookup would.
    db::ReadSnapshot snapshot(lookup.DatabaseName());
    period.First();
    const Items items = period.Eof() ? Items() : ItemsByCode(lookup.DatabaseName(), SharedCode::FirstRow, true);
    std::string& out = page.text;
    out += ReportPageFrame::Head("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования",
                                 ReportPageFrame::Period{start, end});
    out += ReportPageFrame::TableHead(ReportHeader(columns));
    const db::Field& codeField = period.FieldByName(f::R_code);
    const db::Field& quantityField = period.FieldByName(f::BS_ioquant);
    const db::Field& dateField = period.FieldByName(f::BS_date);
    const db::Field& noteField = period.FieldByName(f::BS_comment);
    const db::Field& numberField = period.FieldByName(f::BS_code);
    std::optional<int32_t> lastCode;
    for (; !period.Eof(); period.Next()) {
        const int32_t code = codeField.AsInteger();
        const int64_t quantity = quantityField.AsCurrency();
        const text::TDateTime date = dateField.AsDateTime();
        const int32_t number = numberField.AsInteger();
        lastCode = code;
        const ItemText& item = ItemOf(items, code);
        if (Included(filter, item.isEquipment)) {
            ReportPageFrame::AppendCell(out, text::IntToStr(number));
            ReportPageFrame::AppendCell(out, text::QuantToStr(quantity));
            if (columns.name) ReportPageFrame::AppendCell(out, item.name);
            if (columns.comment) ReportPageFrame::AppendCell(out, item.comment);
            if (columns.date) ReportPageFrame::AppendCell(out, text::DateToStr(date));
            if (columns.note) ReportPageFrame::AppendCell(out, noteField.AsString());
            if (columns.kind) ReportPageFrame::AppendCell(out, KindWord(item.isEquipment));
        }
        ReportPageFrame::EndRow(out);
        page.Pass();
    }
    if (lastCode) LookUp(lookup, *lastCode);
    out += ReportPageFrame::Foot("Отчет", os::Now());
}

std::string ConsumptionReportPage(db::Query& period, db::Query& lookup, text::TDateTime start, text::TDateTime end,
                                  const ReportColumns& columns, KindFilter filter) {
    PageOut page;
    WriteConsumptionReport(page, period, lookup, start, end, columns, filter);
    return std::move(page.text);
}

}  // namespace reports
