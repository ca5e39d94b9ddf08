#pragma once
// A table of the alias, opened by its file name: "REACTIV.DB" is the table REACTIV. Records are
// numbered from 1 in the order they were added (rowid order). A record number leads to its row
// without a walk, through the list of rowids kept as runs without gaps (see RowidRuns.h). The list is
// read when the table opens and when another connection has committed; the changes of this thread's
// connection (this table's posts and deletes, statements, triggers) are applied to it row by row as
// the engine makes them, so a change costs the rows it touches, not a new list. Rows are read in
// blocks of consecutive records, and the blocks last visited are kept up to a fixed budget, so a walk
// by record number runs one statement per block and a table of any size costs bounded memory; the
// first jump into a block that is not kept reads its row alone, so a lookup costs one row. See
// DataSet.h for when changes are seen, the storage rules and the threading rule.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/RowWatcher.h"
#include "platform/db/RowidRuns.h"

namespace db {

class Statement;

class Table : public DataSet, private RowWatcher {
public:
    // The most that the kept blocks of one table hold.
    static constexpr size_t kCacheBudget = size_t{32} << 20;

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

    // What the kept blocks hold now, in bytes, and how often the whole list of rowids was read: the
    // costs a reader of large tables watches.
    size_t CachedBytes() const { return cachedBytes_; }
    uint64_t ListReads() const { return listReads_; }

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
        size_t bytes = 0;
        std::list<size_t>::iterator use;  // its place in uses_
    };
    static constexpr int kBlock = 64;
    // Past this many changes between two looks, a new list costs less than following them.
    static constexpr int kMaxFollowed = 4096;

    void RowChanged(Change change, const char* table, int64_t rowid) override;
    void RowsUnknown() override { listValid_ = false; }

    std::string Quoted() const;
    void LoadRowids();
    // The current record keeps its row; when that row is gone, its number stays if there is one.
    void KeepPosition();
    int64_t RowidAt(size_t position) const { return rowids_.At(position); }
    // Reads the rows at the positions first to first + count - 1 into values, row by row, and notes
    // which were there; returns how many were.
    size_t ReadRows(size_t first, size_t count, Value* values, std::vector<bool>& present);
    const Block& LoadBlock(size_t index);
    void DropBlock(size_t index);
    void DropBlocks();

    std::string tableName_;
    std::string schemaName_;  // UTF-8, as the engine names the table to watchers
    std::unique_ptr<Statement> block_;
    RowidRuns rowids_;
    uint64_t version_ = 0;     // other connections' commits, when the list was read
    int64_t ownChanges_ = 0;   // this connection's changes and those told, when the list was read
    uint64_t told_ = 0;
    bool listValid_ = false;
    bool moved_ = false;       // records were added or removed before others since the last look
    int followed_ = 0;         // changes followed since the last look
    uint64_t listReads_ = 0;
    std::unordered_map<size_t, Block> blocks_;
    std::list<size_t> uses_;   // block indexes, the most recently used first
    size_t cachedBytes_ = 0;
    int64_t currentRowid_ = 0;
    std::vector<Value> row_;
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t lastFetched_ = kNone;  // the position of the last record fetched
    std::vector<Value> jumped_;   // a row read alone, before it becomes the current one
    std::vector<bool> single_;    // whether it was there
    std::vector<bool> jumpedTo_;  // by block: a row of it was read alone since the blocks were dropped
};

}  // namespace db
