#pragma once
// A table of the alias, opened by its file name: "REACTIV.DB" is the table REACTIV. Records are
// numbered from 1 in the order they were added (rowid order). The record list is kept on open and
// read again only when the database has changed, so a walk by record number costs one row read per
// move. See DataSet.h for the storage rules and the threading rule.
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
    int DoRecordCount() override;
    bool DoFetch(int recNo) override;
    ValueView DoCell(int field) const override;
    int DoPost(bool inserting, const std::vector<Value>& row, const std::vector<bool>& modified) override;
    void DoDelete() override;
    void DoRefresh() override;

private:
    std::string Quoted() const;
    // Reads the record list again when the database changed since it was read.
    void Sync();
    void LoadRowids();

    std::string tableName_;
    std::unique_ptr<Statement> fetch_;
    std::vector<int64_t> rowids_;
    uint64_t version_ = 0;
    bool listValid_ = false;
    int64_t currentRowid_ = 0;
    std::vector<Value> row_;
};

}  // namespace db
