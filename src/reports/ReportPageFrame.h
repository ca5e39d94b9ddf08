#pragma once
// The HTML page layout shared by the consumption report, the purchase plan, the chart's head and their
// web copies. Pages are Windows-1251 strings without a line break anywhere. Builds on no window, so the
// web pages use it from request threads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regional.h"

namespace reports {

class ReportPageFrame {
public:
    struct Period {
        text::TDateTime start = 0;
        text::TDateTime end = 0;
    };
    using Cells = std::vector<std::string>;

    // The head, the title, the h1 heading and, for a page with a period, the right-aligned period line
    // with both dates in the regional short date form. The chart's page stops here.
    static std::string Head(std::string_view title, std::string_view heading,
                            const std::optional<Period>& period = std::nullopt);

    // Opens the bordered table and writes the header row, followed like every row by "</tr><tr>".
    static std::string TableHead(const Cells& captions);

    // A row is written straight into the page: each cell, escaped for HTML (numbers, dates and the
    // fixed words pass through unchanged), then "</tr><tr>"; a row without cells gives "</tr><tr>" alone.
    static void AppendCell(std::string& page, std::string_view cell);
    static void EndRow(std::string& page) { page += "</tr><tr>"; }
    // A text escaped for HTML, appended as it is escaped.
    static void AppendEscaped(std::string& page, std::string_view text);
    // Escapes what was appended to the page from the offset on, for texts written straight into it.
    static void EscapeFrom(std::string& page, size_t from);

    // Closes the table (leaving its empty last row) and names the creation moment:
    // "<footer word> сформирован: <date> <time>".
    static std::string Foot(std::string_view footerWord, text::TDateTime now);

    // The whole page in one piece.
    static std::string Page(std::string_view title, std::string_view heading, const std::optional<Period>& period,
                            const Cells& captions, const std::vector<Cells>& rows, std::string_view footerWord,
                            text::TDateTime now);
};

}  // namespace reports
