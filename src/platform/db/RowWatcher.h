#pragma once
// What a connection tells its tables of the rows its statements change.
#include <cstdint>

namespace db {

// Hears of every row its connection inserts, updates or deletes, as the engine changes it.
class RowWatcher {
public:
    enum class Change { Insert, Update, Delete };
    // The table's name as the schema spells it (UTF-8).
    virtual void RowChanged(Change change, const char* table, int64_t rowid) = 0;
    // Changes already told were undone (a rollback), or rows may have changed untold (VACUUM).
    virtual void RowsUnknown() = 0;

protected:
    ~RowWatcher() = default;
};

}  // namespace db
