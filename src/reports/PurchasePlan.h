#pragma once
// The purchase plan: every item with the amount still to buy for the year, its stock and its kind,
// optionally the remaining stock as a percentage of the yearly consumption and the item's note.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db

namespace reports {

struct PlanColumns {
    bool notes = false;    // "Примечания"
    bool percent = false;  // "Остаток, процент"
};

std::vector<std::string> PlanHeader(const PlanColumns& columns);

class PageOut;

// The cells of the current REACTIV row of a walk, with the fields looked up once, escaped and appended
// to the page with the row's end. The percentage of a zero yearly consumption raises the floating-point
// error (see RemainderPercent.h).
class PlanRow {
public:
    explicit PlanRow(const db::DataSet& items);
    void Append(std::string& page, const PlanColumns& columns) const;
    // Reads and computes the row as Append does, writing nothing: raises what Append would raise.
    void Check(const PlanColumns& columns) const;

private:
    struct Figures {
        bool isEquipment;
        int64_t code, toBuy, current, percent;
    };
    Figures Read(const PlanColumns& columns) const;

    const db::Field &isEquipment_, &code_, &name_, &year_, &current_, &comment_;
};

// Runs "SELECT * FROM REACTIV" on the query, made unidirectional, and writes the plan page, dated now,
// into the page as it walks the rows; false, with nothing written, when there is no item. A failure
// closes the query.
bool WritePurchasePlan(PageOut& page, db::Query& items, const PlanColumns& columns);
// The same page whole in memory; empty when there is no item.
std::optional<std::string> PurchasePlanPage(db::Query& items, const PlanColumns& columns);

}  // namespace reports
