#pragma once
// The consumption chart: one bar per day of the period, its height proportional to the quantity
// consumed that day, of every item or of one item; optionally a table of the same figures.
#include <string>

#include "platform/text/Regional.h"

namespace db {
class Query;
}

namespace reports {

struct ChartOptions {
    bool oneItem = false;    // only the movements of the item whose code codeText holds
    std::string codeText;    // converted anew for every movement tested, only with oneItem
    bool table = false;      // adds the table of figures
};

class PageOut;

// The chart page over the period query, open on the outgoing movements of start..end in ascending
// BS_date order and walked from its first row to its end (a unidirectional one serves), written into
// the page. Bar d covers the 24 hours that begin d days after the start; the last one runs to the end
// inclusive, so every movement of the period is in one bar. A code text that is no integer raises
// EConvertError.
void WriteConsumptionChart(PageOut& page, db::Query& period, text::TDateTime start, text::TDateTime end,
                           const ChartOptions& options);
// The same page whole in memory.
std::string ConsumptionChartPage(db::Query& period, text::TDateTime start, text::TDateTime end,
                                 const ChartOptions& options);

}  // namespace reports
