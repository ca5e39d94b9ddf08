#pragma once
// The consumption report: the period query over the outgoing movements and the report page built
// from it, one table row per movement. The window owns the two queries; they arrive here with the
// alias already given.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Regional.h"

namespace db {
class Query;
}

namespace reports {

// Which item kinds the report lists; a movement of another kind leaves an empty row.
enum class KindFilter { All, Reagents, Equipment };

// The optional columns; the movement number and the quantity are always there.
struct ReportColumns {
    bool name = false;
    bool comment = false;
    bool date = false;
    bool note = false;
    bool kind = true;
};

// The kind word of the report and the plan.
const char* KindWord(bool isEquipment);

// Closes the query, gives it the outgoing movements whose BS_date lies between start and end (whole
// date-times, both included) in ascending BS_date order, opens it and returns its record count: the
// number found, or for a unidirectional query 0 when none (see Query.h).
int LoadPeriod(db::Query& period, text::TDateTime start, text::TDateTime end);
// The number of movements LoadPeriod finds, counted by the engine; the query is left closed.
int CountPeriod(db::Query& counter, text::TDateTime start, text::TDateTime end);

std::vector<std::string> ReportHeader(const ReportColumns& columns);

class PageOut;

// The report page over the open period query (walked from its first row to its end, so a
// unidirectional one serves), dated now, written into the page row by row. Each movement's item is the
// first REACTIV row with its code; no row gives empty texts and a reagent. The items are the catalogue's
// shared ones (ItemNames.h); `lookup` ends open on the last movement's item.
void WriteConsumptionReport(PageOut& page, db::Query& period, db::Query& lookup, text::TDateTime start,
                            text::TDateTime end, const ReportColumns& columns, KindFilter filter);
// The same page whole in memory.
std::string ConsumptionReportPage(db::Query& period, db::Query& lookup, text::TDateTime start, text::TDateTime end,
                                  const ReportColumns& columns, KindFilter filter);

}  // namespace reports
