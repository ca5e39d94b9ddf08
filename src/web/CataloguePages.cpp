/*
 * HTTP handlers of the web catalogue: an item by code, a new movement, a search by name, the
 * purchase plan and the consumption report. Each handler reads the configured alias once and opens
 * a PageDatabase, so all of the page's queries share one snapshot. Each builds its HTML in
 * res.ContentText, and the long pages append one row at a time and call res.Pass after each row.
 * PoiskExe lets its errors leave to its caller, while VvodExe turns every error into one error
 * page.
 */
#include "web/CataloguePages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/CatalogueTables.h"
#include "platform/Exception.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"
#include "reports/ConsumptionReport.h"
#include "reports/ItemNames.h"
#include "reports/PurchasePlan.h"
#include "reports/ReportPageFrame.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

namespace web {

namespace {

namespace f = catalogue::field;
using reports::ReportPageFrame;

// BackLink closes pages that start with a bare <html>; BodyBackLink closes the pages opened by
// ShortHead.
const std::string BackLink = R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></html>)html";
const std::string ShortHead =
    R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><meta http-equiv="Content-Language" content="ru"></head><body>)html";
const std::string BodyBackLink = R"html(<br><br><a href="javascript:history.back(1)" title="Назад">Назад</a></body></html>)html";

// A code as browsers send it: leading blanks, an optional sign, decimal digits and nothing after them.
int32_t CodeToInt(const std::string& code) {
    std::string_view t = code;
    // For all-blank input find_first_not_of returns npos; the min clamps it, so t ends up empty.
    t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    const bool negative = !t.empty() && t.front() == '-';
    // Both signs are removed before from_chars, which rejects a leading plus, and the minus is
    // applied afterwards.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    int64_t value = 0;
    // Reading into 64 bits lets the range test below catch values just outside int32: 2147483648
    // fails, while -2147483648 becomes INT32_MIN and passes.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (negative) value = -value;
    // The digit test rejects an empty rest and a second sign: for +-3 the rest is -3. Trailing
    // text, as in 12a, fails the end test.
    if (t.empty() || t.front() < '0' || t.front() > '9' || ec != std::errc() || end != t.data() + t.size() ||
        value < INT32_MIN || value > INT32_MAX)
        throw EConvertError("'" + code + "' is not a valid integer value");
    return static_cast<int32_t>(value);
}

// One hold on this request's connection for the page's queries, which read one snapshot; the alias
// is read once per page so that all of a page's queries see the same database.
class PageDatabase {
public:
    // alias_ is declared before snapshot_, so it is initialised first and the snapshot opens on
    // it; swapping the two members would hand the snapshot an uninitialised string.
    explicit PageDatabase(std::string alias) : alias_(std::move(alias)), snapshot_(alias_) {}
    const std::string& Alias() const { return alias_; }

private:
    std::string alias_;
    db::ReadSnapshot snapshot_;
};

struct PageQuery : db::Query {
    PageQuery(const PageDatabase& database, const std::string& sql) {
        SetDatabaseName(database.Alias());
        SQL.Add(sql);
    }
};

std::string Quant(const db::Query& q, const char* name) { return text::QuantToStr(q.FieldByName(name).AsCurrency()); }
std::string Escaped(const db::Query& q, const char* name) { return text::HtmlEscape(q.FieldByName(name).AsString()); }

// A quantity beyond the fixed-point range is shown as the engine holds it: the page leaves in pieces,
// and one such movement must not break it off halfway for every reader.
std::string QuantOrStored(const db::Field& quantity) {
    // Only the conversion error falls back to the engine's own text; any other error still leaves.
    try {
        return text::QuantToStr(quantity.AsCurrency());
    } catch (const EConvertError&) {
        return quantity.AsString();
    }
}

}  // namespace

void PoiskExe(http::RequestInfo& req, http::ResponseInfo& res) {
    const std::string code = WebInterface::SafeWebChar(req.Param("R_code"), 64);
    const int32_t number = CodeToInt(code);
    // Zero and negative codes are refused before any query runs; the exception goes to the caller.
    if (number < 1) throw Exception("Объект не существует.");

    PageDatabase database(SettingsStore::GetBDName());
    PageQuery item(database, "SELECT * FROM REACTIV WHERE R_code=:code");
    item.ParamByName("code").SetAsInteger(number);
    item.Open();
    if (item.IsEmpty()) {
        res.ContentText = "<html>Информация по объекту с кодом " + text::HtmlEscape(code) + " не найдена." + BackLink;
        return;
    }
    item.First();
    std::string body = ShortHead + "Код объекта: " + text::HtmlEscape(code) + "<br>Название: " + Escaped(item, f::R_name);
    // Equipment gets no formula line.
    if (item.FieldByName(f::is_equipment).AsBoolean())
        body += "<br>Предмет является оборудованием.";
    else
        body += "<br>Формула: " + Escaped(item, f::R_formul);
    body += "<br>Комментарий: " + Escaped(item, f::R_comment) + "<br>Годовая норма расхода: " +
            Quant(item, f::R_year_quant) + "<br>Текущее количество: " + Quant(item, f::R_current_quant) + BodyBackLink;
    res.ContentText = std::move(body);
}

void VvodExe(http::RequestInfo& req, http::ResponseInfo& res) {
    try {
        const std::string code = WebInterface::SafeWebChar(req.Param("R_code"), 16);
        catalogue::Movement movement;
        movement.rule = catalogue::ItemRule::CodeFirstRow;
        movement.comment = WebInterface::SafeWebChar(req.Param("BS_comment"), 64);
        // A true is_rashod marks the movement as outgoing.
        movement.isInput = !text::StrToBool(WebInterface::SafeWebChar(req.Param("is_rashod"), 16));
        movement.quantity = text::StrToQuant(WebInterface::SafeWebChar(req.Param("BS_ioquant"), 16));
        // Only the date part is kept, without the time.
        movement.date = text::DateOf(os::Now());
        // Every failure in this block, whether a bad number or an unknown code, ends in the same
        // generic error page.
        movement.code = CodeToInt(code);

        const std::string alias = SettingsStore::GetBDName();
        if (!catalogue::StoreMovement(alias, movement)) throw Exception("Объект не существует.");
        res.ContentText = "<html>Сведения по объекту с кодом " + text::HtmlEscape(code) + " добавлены." + BackLink;
    } catch (const std::exception&) {
        res.ContentText =
            "<html>При попытке добавления сведений возникли ошибки. Возможно, введенные данные неверны." + BackLink;
    }
}

void Name2CodeExe(http::RequestInfo& req, http::ResponseInfo& res) {
    const std::string name = WebInterface::SafeWebChar(req.Param("R_name"), 64);
    // NameSearchPage takes the alias as a parameter, so it can run on a given database.
    NameSearchPage(SettingsStore::GetBDName(), name, res);
}

void NameSearchPage(const std::string& alias, const std::string& name, http::ResponseInfo& res) {
    PageDatabase database(alias);
    PageQuery found(database, catalogue::NameSearchSQL);
    // The query is forward only; its rows are walked once.
    found.SetUniDirectional(true);
    found.ParamByName("Pattern").SetAsString(catalogue::NameSearchPattern(name));
    found.Open();
    // Eof right after Open means no row matched.
    if (found.Eof()) {
        res.ContentText = "<html>Информация по объекту с именем " + text::HtmlEscape(name) + " не найдена." + BackLink;
        return;
    }
    // The body is the response itself, so each row is already in it when Pass runs.
    std::string& body = res.ContentText;
    body = ShortHead +
           "<h2>Результат поиска:</h2><br><table><tr><td><b>Код</b></td><td><b>Название</b></td>"
           "<td><b>Примечение</b></td></tr>";
    // The fields are looked up once and read again for each row.
    const db::Field& code = found.FieldByName(f::R_code);
    const db::Field& itemName = found.FieldByName(f::R_name);
    const db::Field& comment = found.FieldByName(f::R_comment);
    for (; !found.Eof(); found.Next()) {
        body += "<tr><td>";
        body += code.AsString();
        body += "</td><td>";
        ReportPageFrame::AppendEscaped(body, itemName.AsString());
        body += "</td><td>";
        ReportPageFrame::AppendEscaped(body, comment.AsString());
        body += "</td></tr>";
        // Pass is called once per row, so the page can leave in pieces.
        res.Pass();
    }
    body += "</table>" + BodyBackLink;
}

void PlanExe(http::RequestInfo&, http::ResponseInfo& res) { PlanPage(SettingsStore::GetBDName(), res); }

void PlanPage(const std::string& alias, http::ResponseInfo& res) {
    PageDatabase database(alias);
    PageQuery items(database, "SELECT * FROM REACTIV");
    items.SetUniDirectional(true);
    items.Open();
    if (items.Eof()) {
        res.ContentText = "<html>Информация для составления плана по закупкам отсутствует." + BackLink;
        return;
    }
    // The web plan has every column of the desktop plan.
    const reports::PlanColumns columns{true, true};
    // The page leaves in pieces, so every item is read through once before its first byte: an item the
    // plan cannot show (a zero yearly quantity, a quantity beyond the fixed-point range) fails the whole
    // page with the error page instead of breaking it off. Both walks read the page's snapshot.
    {
        // The scope of check ends before the query is closed.
        const reports::PlanRow check(items);
        for (; !items.Eof(); items.Next()) check.Check(columns);
    }
    // Closing and opening again rewinds the query: a forward-only query cannot move back to its
    // first row.
    items.Close();
    items.Open();
    std::string& body = res.ContentText;
    body = ReportPageFrame::Head("VELMOR - План по закупкам реактивов/оборудования",
                                "План по закупкам реактивов/оборудования") +
           ReportPageFrame::TableHead(reports::PlanHeader(columns));
    // The second walk starts at the first row and renders the items that the first walk checked.
    const reports::PlanRow row(items);
    for (; !items.Eof(); items.Next()) {
        row.Append(body, columns);
        res.Pass();
    }
    body += ReportPageFrame::Foot("План", os::Now());
}

void RashodExe(http::RequestInfo&, http::ResponseInfo& res) {
    ConsumptionPage(SettingsStore::GetBDName(), os::Now(), res);
}

void ConsumptionPage(const std::string& alias, text::TDateTime now, http::ResponseInfo& res) {
    // The period starts one year back from the date part of now; a leap day becomes the 28th,
    // because the year before has no 29 February.
    const text::TDateTime today = text::DateOf(now);
    text::DateParts yearAgo = text::DecodeDateTime(today);
    --yearAgo.year;
    if (yearAgo.month == 2 && yearAgo.day == 29) yearAgo.day = 28;
    const text::TDateTime start = text::EncodeDateTime(yearAgo);

    PageDatabase database(alias);
    // A year of movements is walked once, row by row: only the current one is kept.
    PageQuery moves(database, "");
    moves.SetUniDirectional(true);
    // A result of 0 gives the no-data page before any table is started.
    if (reports::LoadPeriod(moves, start, today) == 0) {
        res.ContentText = "<html>Информация для составления расходной отчетности отсутствует." + BackLink;
        return;
    }
    std::string& body = res.ContentText;
    body = ReportPageFrame::Head("VELMOR - Отчет по расходу реактивов/оборудования",
                                 "Отчет по расходам реактивов/оборудования", ReportPageFrame::Period{start, today}) +
           ReportPageFrame::TableHead(
               {"Код операции", "Кол-во (гр или шт)", "Код предмета", "Название", "Дата", "Примечания"});
    // Item names are loaded once for the page and looked up by each movement's code.
    const auto items = reports::ItemNames::Of(database.Alias(), reports::SharedCode::LastRow, false);
    const db::Field& number = moves.FieldByName(f::BS_code);
    const db::Field& quantity = moves.FieldByName(f::BS_ioquant);
    const db::Field& code = moves.FieldByName(f::R_code);
    const db::Field& date = moves.FieldByName(f::BS_date);
    const db::Field& note = moves.FieldByName(f::BS_comment);
    for (; !moves.Eof(); moves.Next()) {
        ReportPageFrame::AppendCell(body, number.AsString());
        // The quantity falls back to the stored text instead of breaking the page off mid-row.
        ReportPageFrame::AppendCell(body, QuantOrStored(quantity));
        ReportPageFrame::AppendCell(body, code.AsString());
        ReportPageFrame::AppendCell(body, items->Find(code.AsLargeInt()).name);
        ReportPageFrame::AppendCell(body, text::DateToStr(date.AsDateTime()));
        ReportPageFrame::AppendCell(body, note.AsString());
        ReportPageFrame::EndRow(body);
        res.Pass();
    }
    // The footer uses the same now as the period, so the two match.
    body += ReportPageFrame::Foot("Отчет", now);
}

}  // namespace web
