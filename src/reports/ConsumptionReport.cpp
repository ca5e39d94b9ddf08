/*
 * Builds the consumption report. LoadPeriod opens a query on a range's outgoing BALANSE movements
 * in BS_date order, and CountPeriod counts them with the same filter. WriteConsumptionReport walks
 * the opened query once, appending one HTML row per movement. The columns come from ReportColumns,
 * names and kinds from an ItemNames table loaded once, and a KindFilter decides which rows get
 * cells. Afterwards the lookup query is left open on the last movement's item code, and
 * ConsumptionReportPage returns the page as one string.
 */
#include "reports/ConsumptionReport.h"

#include <optional>

#include "catalogue/CatalogueTables.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "reports/ItemNames.h"
#include "reports/ReportFile.h"
#include "reports/ReportPageFrame.h"

namespace reports {

namespace {

namespace f = catalogue::field;

// Leaves `lookup` open on the rows of one code, as a lookup per movement would have left it.
void LookUp(db::Query& lookup, int64_t code) {
    // Each call replaces the text and reopens, so only the last code's rows stay in the query.
    lookup.Close();
    lookup.SQL.Clear();
    lookup.SQL.Add("SELECT R_name,R_comment,is_equipment FROM REACTIV where R_code=:code");
    lookup.ParamByName("code").SetAsLargeInt(code);
    lookup.Open();
}

// The return after the switch covers a value outside the three cases.
bool Included(KindFilter filter, bool isEquipment) {
    switch (filter) {
        case KindFilter::All: return true;
        case KindFilter::Reagents: return !isEquipment;
        case KindFilter::Equipment: return isEquipment;
    }
    return false;
}

}  // namespace

const char* KindWord(bool isEquipment) { return isEquipment ? "оборудование" : "реактив"; }

namespace {

// The period's outgoing movements, whole date-times, both bounds included.
void SetPeriod(db::Query& query, const char* select, text::TDateTime start, text::TDateTime end) {
    // Leaves the query closed with text and parameters set, so callers can append an ORDER BY
    // before opening it.
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(select);
    // BETWEEN includes both bounds with their time parts, so an end at midnight of 10.05 excludes
    // a movement at 09:00 that day; BS_isinput=False keeps only outgoing movements.
    query.SQL.Add("WHERE (BS_date between :Data_start and :Data_end) AND (BS_isinput=False)");
    db::Param& from = query.ParamByName("Data_start");
    from.SetDataType(db::FieldType::DateTime);
    from.SetAsDateTime(start);
    db::Param& to = query.ParamByName("Data_end");
    to.SetDataType(db::FieldType::DateTime);
    to.SetAsDateTime(end);
}

}  // namespace

// The ascending BS_date order is what the chart's walk expects; the count is whatever RecordCount
// reports.
int LoadPeriod(db::Query& period, text::TDateTime start, text::TDateTime end) {
    SetPeriod(period, "SELECT * FROM BALANSE", start, end);
    period.SQL.Add("ORDER BY BS_date");
    period.Open();
    return period.RecordCount();
}

int CountPeriod(db::Query& counter, text::TDateTime start, text::TDateTime end) {
    SetPeriod(counter, "SELECT count(*) FROM BALANSE", start, end);
    counter.Open();
    // count(*) yields one row with the count in its first field; closing leaves the counter ready
    // for reuse.
    const int count = counter.Fields(0).AsInteger();
    counter.Close();
    return count;
}

// The optional headers follow the order in which WriteConsumptionReport appends cells, name,
// comment, date, note, kind, and the two must stay in step; name and date alone give four headers.
std::vector<std::string> ReportHeader(const ReportColumns& columns) {
    std::vector<std::string> header = {"Код операции", "Кол-во (гр или шт)"};
    if (columns.name) header.emplace_back("Название");
    if (columns.comment) header.emplace_back("Комментарий");
    if (columns.date) header.emplace_back("Дата");
    if (columns.note) header.emplace_back("Примечания");
    if (columns.kind) header.emplace_back("Тип предмета");
    return header;
}

void WriteConsumptionReport(PageOut& page, db::Query& period, db::Query& lookup, text::TDateTime start,
                            text::TDateTime end, const ReportColumns& columns, KindFilter filter) {
    // The last lookup reads the period's snapshot; the names are the catalogue's newest, as lookups made
    // while the page is written would find them.
    db::ReadSnapshot snapshot(lookup.DatabaseName());
    // The period query must already be open, as LoadPeriod leaves it; First rewinds it.
    period.First();
    // No name table is loaded for an empty period, and the loop then never reads items.
    const auto items = period.Eof() ? nullptr : ItemNames::Of(lookup.DatabaseName(), SharedCode::FirstRow, true);
    std::string& out = page.text;
    out += ReportPageFrame::Head("Отчет по расходу реактивов/оборудования", "Отчет по расходам реактивов/оборудования",
                                 ReportPageFrame::Period{start, end});
    out += ReportPageFrame::TableHead(ReportHeader(columns));
    const db::Field& codeField = period.FieldByName(f::R_code);
    const db::Field& quantityField = period.FieldByName(f::BS_ioquant);
    const db::Field& dateField = period.FieldByName(f::BS_date);
    const db::Field& noteField = period.FieldByName(f::BS_comment);
    const db::Field& numberField = period.FieldByName(f::BS_code);
    // Item codes and movement numbers are read whole: the tables take any 64-bit integer.
    std::optional<int64_t> lastCode;
    for (; !period.Eof(); period.Next()) {
        const int64_t code = codeField.AsLargeInt();
        // The quantity stays in the scaled currency form that QuantToStr formats.
        const int64_t quantity = quantityField.AsCurrency();
        const text::TDateTime date = dateField.AsDateTime();
        const int64_t number = numberField.AsLargeInt();
        lastCode = code;
        const ItemText item = items->Find(code);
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
    // Runs only when the period had movements, leaving lookup on the last code.
    if (lastCode) LookUp(lookup, *lastCode);
    // The footer is stamped with the time the page is finished.
    out += ReportPageFrame::Foot("Отчет", os::Now());
}

std::string ConsumptionReportPage(db::Query& period, db::Query& lookup, text::TDateTime start, text::TDateTime end,
                                  const ReportColumns& columns, KindFilter filter) {
    // The page is built in a local PageOut and its text moved out.
    PageOut page;
    WriteConsumptionReport(page, period, lookup, start, end, columns, filter);
    return std::move(page.text);
}

}  // namespace reports
