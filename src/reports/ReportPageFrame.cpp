#include "reports/ReportPageFrame.h"

#include <algorithm>

#include "platform/text/Codepage.h"

namespace reports {

namespace {

// A plain scan: find_first_of with a set looks the set up once for every character of the cell.
bool HasMarkup(const std::string& cell) {
    return std::any_of(cell.begin(), cell.end(), [](char c) { return c == '&' || c == '<' || c == '>' || c == '"'; });
}

void AppendCells(std::string& out, const ReportPageFrame::Cells& cells, bool escape) {
    for (const std::string& cell : cells) {
        out += "<td>";
        // Most cells have nothing to escape and go in as they are.
        if (escape && HasMarkup(cell))
            out += text::HtmlEscape(cell);
        else
            out += cell;
        out += "</td>";
    }
    out += "</tr><tr>";
}

}  // namespace

std::string ReportPageFrame::Head(std::string_view title, std::string_view heading,
                                  const std::optional<Period>& period) {
    std::string out = R"html(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251"><title>)html";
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
    AppendCells(out, captions, false);
    return out;
}

std::string ReportPageFrame::Row(const Cells& cells) {
    std::string out;
    AppendCells(out, cells, true);
    return out;
}

void ReportPageFrame::AppendRow(std::string& page, const Cells& cells) { AppendCells(page, cells, true); }

std::string ReportPageFrame::Foot(std::string_view footerWord, text::TDateTime now) {
    std::string out = "</tr></table><br>";
    out += footerWord;
    out += " сформирован: " + text::DateToStr(now) + " " + text::TimeToStr(now) + "</body></html>";
    return out;
}

std::string ReportPageFrame::Page(std::string_view title, std::string_view heading,
                                  const std::optional<Period>& period, const Cells& captions,
                                  const std::vector<Cells>& rows, std::string_view footerWord, text::TDateTime now) {
    std::string out = Head(title, heading, period) + TableHead(captions);
    for (const Cells& row : rows) AppendRow(out, row);
    out += Foot(footerWord, now);
    return out;
}

}  // namespace reports
