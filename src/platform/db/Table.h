#pragma once
// A table of the alias, opened by its file name: "REACTIV.DB" is the table REACTIV. Records are
// numbered from 1 in the order they were added (rowid order). A record number leads to its row
// without a walk: while the rowids run without gaps (no row deleted but at the ends) the number is an
// offset from the first rowid, otherwise a list of the rowids is read. Rows are read in blocks of
// consecutive records and kept until the database changes, so a walk by record number runs one
// statement per block. See DataSet.h for when changes are seen, the storage rules and the threading
// rule.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSet.h"

namespace db {

class Statement;

class Table : public DataSet {
public:
    Table();
    ~Table() override;

    // The file name; another value is refused while the table is open.
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& fileName);

    bool CanModify() const override { return true; }

    // The number of the last record whose row meets an SQL condition (statement text, as the program
    // writes values into it), 0 when none: the engine's search, which an index on the condition's
    // fields makes a lookup, instead of a walk by record number. Brings the record list up to date
    // first, as RecordCount does; leaves the current record where it is.
    int FindLastRecNo(const std::string& condition);

protected:
    void DoOpen() override;
    void DoClose() override;
    void DoSync(bool full) override;
    int DoRecordCount() override;
    bool DoFetch(int recNo) override;
    ValueView DoCell(int field) const override;
    ValueView DoPeek(int recNo, int field) override;
    int DoPost(bool inserting, const std::vector<Value>& row, const std::vector<bool>& modified) override;
    void DoDelete() override;
    void DoRefresh() override;

private:
    // Rows of kBlock consecutive records, read with one statement.
    struct Block {
        std::vector<Value> values;  // row by row
        std::vector<bool> present;  // false: the row was deleted after the list was read
    };
    static constexpr int kBlock = 64;

    std::string Quoted() const;
    void LoadRowids();
    int64_t RowidAt(size_t position) const { return rowids_.empty() ? firstRowid_ + static_cast<int64_t>(position) : rowids_[position]; }
    // The position (from 0) of a row of the list.
    std::optional<size_t> PositionOf(int64_t rowid) const;
    const Block& LoadBlock(size_t index);

    std::string tableName_;
    std::unique_ptr<Statement> block_;
    size_t count_ = 0;
    int64_t firstRowid_ = 0;        // while the rowids run without gaps
    std::vector<int64_t> rowids_;   // otherwise, every rowid in order
    uint64_t version_ = 0;     // every connection's commits, when the list was read
    int64_t ownChanges_ = 0;   // this connection's changes, when the list was read
    bool listValid_ = false;
    std::unordered_map<size_t, Block> blocks_;
    int64_t currentRowid_ = 0;
    std::vector<Value> row_;
};

}  // namespace db
