#include "platform/db/Table.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Storage.h"
#include "platform/text/Codepage.h"

namespace db {
namespace {

// "BALANSE.DB" names the table BALANSE.
std::string TableOf(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && text::UpperCase(fileName.substr(dot)) == ".DB") return fileName.substr(0, dot);
    return fileName;
}

// Reads into a value kept from the last row, so its text buffer is reused.
void ReadColumn(sqlite3_stmt* stmt, int column, Value& v) {
    v.kind = Value::Null;
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            v.kind = Value::Int;
            v.i = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            v.kind = Value::Real;
            v.r = sqlite3_column_double(stmt, column);
            break;
        case SQLITE_TEXT:
            v.kind = Value::Text;
            v.bytes.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                           static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
            break;
        case SQLITE_BLOB: {
            v.kind = Value::Blob;
            const void* data = sqlite3_column_blob(stmt, column);
            v.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
            break;
        }
        default: break;
    }
}

void Bind(sqlite3_stmt* stmt, int index, const Value& v) {
    switch (v.kind) {
        case Value::Null: sqlite3_bind_null(stmt, index); break;
        case Value::Int: sqlite3_bind_int64(stmt, index, v.i); break;
        case Value::Real: sqlite3_bind_double(stmt, index, v.r); break;
        case Value::Text:
            sqlite3_bind_text(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
            break;
        case Value::Blob:
            sqlite3_bind_blob(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_STATIC);
            break;
    }
}

}  // namespace

Table::Table() = default;

Table::~Table() { Close(); }

void Table::SetTableName(const std::string& fileName) {
    if (fileName == tableName_) return;
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    tableName_ = fileName;
}

std::string Table::Quoted() const {
    std::string name = text::ToUtf8(TableOf(tableName_));
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void Table::DoOpen() {
    if (tableName_.empty()) throw EDatabaseError("Table name missing");
    block_ = std::make_unique<Statement>(
        Conn(), "SELECT rowid,* FROM " + Quoted() + " WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
    sqlite3_stmt* stmt = block_->Get();
    for (int c = 1; c < sqlite3_column_count(stmt); ++c) {
        FieldType type = FieldType::String;
        FieldTypeFromDeclared(sqlite3_column_decltype(stmt, c), type);
        AddField(text::FromUtf8(sqlite3_column_name(stmt, c)), type);
    }
    row_.assign(static_cast<size_t>(FieldCount()), Value{});
    listValid_ = false;
    currentRowid_ = 0;
}

void Table::DoClose() {
    block_.reset();
    rowids_.clear();
    blocks_.clear();
    row_.clear();
    listValid_ = false;
}

void Table::LoadRowids() {
    // Read the versions first: a change committed meanwhile makes the next check read the list again.
    version_ = Conn().DataVersion();
    ownChanges_ = sqlite3_total_changes64(Conn().Handle());
    Statement list(Conn(), "SELECT rowid FROM " + Quoted() + " ORDER BY rowid");
    rowids_.clear();
    while (list.Step()) rowids_.push_back(sqlite3_column_int64(list.Get(), 0));
    listValid_ = true;
    blocks_.clear();
    blocks_.resize((rowids_.size() + kBlock - 1) / kBlock);
    loadedBlocks_ = 0;
    // The current record keeps its row; when that row is gone, its number stays if there is one.
    if (currentRowid_ != 0) {
        auto it = std::lower_bound(rowids_.begin(), rowids_.end(), currentRowid_);
        if (it != rowids_.end() && *it == currentRowid_)
            SetPosition(static_cast<int>(it - rowids_.begin()) + 1);
        else if (RecNo() > static_cast<int>(rowids_.size()))
            SetPosition(static_cast<int>(rowids_.size()));
    }
}

void Table::DoSync(bool full) {
    // This connection's own changes cost nothing to notice; other connections' commits need a look at
    // the database, which is a read transaction of its own.
    if (listValid_ && sqlite3_total_changes64(Conn().Handle()) == ownChanges_ &&
        (!full || Conn().DataVersion() == version_))
        return;
    LoadRowids();
}

int Table::DoRecordCount() { return static_cast<int>(rowids_.size()); }

const Table::Block& Table::LoadBlock(size_t index) {
    if (blocks_[index]) return *blocks_[index];
    if (loadedBlocks_ >= kMaxBlocks) {  // a long walk over a big table keeps memory bounded
        for (auto& b : blocks_) b.reset();
        loadedBlocks_ = 0;
    }
    auto block = std::make_unique<Block>();
    const size_t first = index * kBlock, count = std::min<size_t>(kBlock, rowids_.size() - first);
    const auto fields = static_cast<size_t>(FieldCount());
    block->values.resize(count * fields);
    block->present.assign(count, false);
    sqlite3_stmt* stmt = block_->Get();
    sqlite3_bind_int64(stmt, 1, rowids_[first]);
    sqlite3_bind_int64(stmt, 2, rowids_[first + count - 1]);
    size_t k = 0;
    while (block_->Step()) {
        // Rows deleted since the list was read stay absent; rows added since are not in the list.
        const int64_t rowid = sqlite3_column_int64(stmt, 0);
        while (k < count && rowids_[first + k] < rowid) ++k;
        if (k == count || rowids_[first + k] != rowid) continue;
        for (size_t c = 0; c < fields; ++c) ReadColumn(stmt, static_cast<int>(c) + 1, block->values[k * fields + c]);
        block->present[k++] = true;
    }
    blocks_[index] = std::move(block);
    ++loadedBlocks_;
    return *blocks_[index];
}

bool Table::DoFetch(int recNo) {
    if (recNo < 1 || recNo > static_cast<int>(rowids_.size())) return false;
    const auto position = static_cast<size_t>(recNo - 1);
    const Block& block = LoadBlock(position / kBlock);
    const size_t row = position % kBlock;
    if (!block.present[row]) return false;
    const auto fields = static_cast<size_t>(FieldCount());
    for (size_t c = 0; c < fields; ++c) row_[c] = block.values[row * fields + c];
    currentRowid_ = rowids_[position];
    return true;
}

ValueView Table::DoCell(int field) const {
    const Value& v = row_[static_cast<size_t>(field)];
    return ValueView{v.kind, v.i, v.r, v.bytes};
}

ValueView Table::DoPeek(int recNo, int field) {
    if (recNo < 1 || recNo > static_cast<int>(rowids_.size())) return {};
    const auto position = static_cast<size_t>(recNo - 1);
    const Block& block = LoadBlock(position / kBlock);
    const size_t row = position % kBlock;
    if (!block.present[row]) return {};
    const Value& v = block.values[row * static_cast<size_t>(FieldCount()) + static_cast<size_t>(field)];
    return ValueView{v.kind, v.i, v.r, v.bytes};
}

int Table::DoPost(bool inserting, const std::vector<Value>& row, const std::vector<bool>& modified) {
    std::vector<int> columns;
    for (int c = 0; c < FieldCount(); ++c)
        if (modified[static_cast<size_t>(c)]) columns.push_back(c);
    auto name = [&](int c) {
        std::string n = "\"";
        for (char ch : text::ToUtf8(Fields(c).FieldName())) n += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return n + "\"";
    };
    std::string sql;
    if (inserting) {
        if (columns.empty()) {
            sql = "INSERT INTO " + Quoted() + " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (int c : columns) {
                names += (names.empty() ? "" : ",") + name(c);
                marks += marks.empty() ? "?" : ",?";
            }
            sql = "INSERT INTO " + Quoted() + " (" + names + ") VALUES (" + marks + ")";
        }
    } else {
        if (columns.empty()) return RecNo();
        std::string sets;
        for (int c : columns) sets += (sets.empty() ? "" : ",") + name(c) + "=?";
        sql = "UPDATE " + Quoted() + " SET " + sets + " WHERE rowid=?";
    }
    Statement write(Conn(), sql);
    int index = 1;
    for (int c : columns) Bind(write.Get(), index++, row[static_cast<size_t>(c)]);
    if (!inserting) sqlite3_bind_int64(write.Get(), index, currentRowid_);
    write.Step();
    if (inserting) currentRowid_ = sqlite3_last_insert_rowid(Conn().Handle());
    LoadRowids();
    auto it = std::lower_bound(rowids_.begin(), rowids_.end(), currentRowid_);
    return it != rowids_.end() && *it == currentRowid_ ? static_cast<int>(it - rowids_.begin()) + 1 : RecNo();
}

void Table::DoDelete() {
    Statement erase(Conn(), "DELETE FROM " + Quoted() + " WHERE rowid=?");
    sqlite3_bind_int64(erase.Get(), 1, currentRowid_);
    erase.Step();
    currentRowid_ = 0;
    listValid_ = false;
}

void Table::DoRefresh() { listValid_ = false; }

}  // namespace db
