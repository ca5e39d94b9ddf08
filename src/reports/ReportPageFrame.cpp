/*
 * Builds the HTML pieces of a report page as strings: Head, TableHead, rows of escaped cells each
 * closed by EndRow, and Foot. Page joins them in that order for a page built whole.
 */
#include "reports/ReportPageFrame.h"

#include "platform/text/Codepage.h"

namespace reports {

void ReportPageFrame::AppendEscaped(std::string& page, std::string_view text) { text::AppendHtmlEscaped(page, text); }

void ReportPageFrame::EscapeFrom(std::string& page, size_t from) {
    // Most texts need no escaping, so the tail is copied, cut off and appended escaped only when
    // something in it must change.
    if (!text::NeedsHtmlEscape(std::string_view(page).substr(from))) return;
    const std::string text = page.substr(from);
    page.resize(from);
    AppendEscaped(page, text);
}

void ReportPageFrame::AppendCell(std::string& page, std::string_view cell) {
    page += "<td>";
    AppendEscaped(page, cell);
    page += "</td>";
}

std::string ReportPageFrame::Head(std::string_view title, std::string_view heading,
                                  const std::optional<Period>& period) {
    std::string out = R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><title>)html";
    // The title and the heading are inserted as given, without escaping.
    out += title;
    out += "</title></head><body><h1>";
    out += heading;
    out += "</h1>";
    if (period)
        out += R"html(<p align="right"><i>Период между )html" + text::DateToStr(period->start) + " и " +
               text::DateToStr(period->end) + ".</i></p>";
    return out;
}

std::string ReportPageFrame::TableHead(const Cells& captions) {
    std::string out = R"html(<table border="1" bordercolorlight="#FFFFFF"><tr>)html";
    // Captions are likewise written unescaped, unlike cells.
    for (const std::string& caption : captions) out += "<td>" + caption + "</td>";
    EndRow(out);
    return out;
}

std::string ReportPageFrame::Foot(std::string_view footerWord, text::TDateTime now) {
    // The leading </tr> closes the empty row that the last EndRow opened.
    std::string out = "</tr></table><br>";
    out += footerWord;
    out += " сформирован: " + text::DateToStr(now) + " " + text::TimeToStr(now) + "</body></html>";
    return out;
}

std::string ReportPageFrame::Page(std::string_view title, std::string_view heading,
                                  const std::optional<Period>& period, const Cells& captions,
                                  const std::vector<Cells>& rows, std::string_view footerWord, text::TDateTime now) {
    // Rows go through AppendCell and EndRow, the same calls that a page written row by row uses.
    std::string out = Head(title, heading, period) + TableHead(captions);
    for (const Cells& row : rows) {
        for (const std::string& cell : row) AppendCell(out, cell);
        EndRow(out);
    }
    out += Foot(footerWord, now);
    return out;
}

}  // namespace reports
