#pragma once
// A table of the alias, opened by its file name: "REACTIV.DB" is the table REACTIV. Records are
// numbered from 1 in the order they were added (rowid order). The record list and the rows are read
// in blocks and kept until the database changes, so a walk by record number reads no row twice and
// runs no statement per move. See DataSet.h for when changes are seen, the storage rules and the
// threading rule.
#include <cstdint>
#include <memory>
#include <string>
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
    static constexpr int kBlock = 256;
    static constexpr size_t kMaxBlocks = 256;

    std::string Quoted() const;
    void LoadRowids();
    const Block& LoadBlock(size_t index);

    std::string tableName_;
    std::unique_ptr<Statement> block_;
    std::vector<int64_t> rowids_;
    uint64_t version_ = 0;     // every connection's commits, when the list was read
    int64_t ownChanges_ = 0;   // this connection's changes, when the list was read
    bool listValid_ = false;
    std::vector<std::unique_ptr<Block>> blocks_;
    size_t loadedBlocks_ = 0;
    int64_t currentRowid_ = 0;
    std::vector<Value> row_;
};

}  // namespace db
