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
    count_ = 0;
    rowids_.clear();
    blocks_.clear();
    row_.clear();
    listValid_ = false;
}

std::optional<size_t> Table::PositionOf(int64_t rowid) const {
    if (rowids_.empty()) {
        if (count_ == 0 || rowid < firstRowid_ || rowid - firstRowid_ >= static_cast<int64_t>(count_)) return std::nullopt;
        return static_cast<size_t>(rowid - firstRowid_);
    }
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rowid);
    if (it == rowids_.end() || *it != rowid) return std::nullopt;
    return static_cast<size_t>(it - rowids_.begin());
}

void Table::LoadRowids() {
    // Read the versions first: a change committed meanwhile makes the next check read the list again.
    version_ = Conn().DataVersion();
    ownChanges_ = sqlite3_total_changes64(Conn().Handle());
    // Each part is the engine's own shortcut: the count from the smallest index, the ends from the
    // rowid tree. One statement, so the three agree.
    Statement bounds(Conn(), "SELECT (SELECT count(*) FROM " + Quoted() + "),(SELECT min(rowid) FROM " + Quoted() +
                                 "),(SELECT max(rowid) FROM " + Quoted() + ")");
    bounds.Step();
    const int64_t count = sqlite3_column_int64(bounds.Get(), 0);
    const int64_t first = sqlite3_column_int64(bounds.Get(), 1), last = sqlite3_column_int64(bounds.Get(), 2);
    bounds.Reset();
    rowids_.clear();
    count_ = static_cast<size_t>(count);
    firstRowid_ = first;
    if (count > 0 && last - first + 1 != count) {
        // Gaps: the list itself, read in one statement so that it is one state of the table.
        Statement list(Conn(), "SELECT rowid FROM " + Quoted() + " ORDER BY rowid");
        while (list.Step()) rowids_.push_back(sqlite3_column_int64(list.Get(), 0));
        count_ = rowids_.size();
        // A table that lost its gaps meanwhile needs no list.
        if (count_ > 0 && rowids_.back() - rowids_.front() + 1 == static_cast<int64_t>(count_)) {
            firstRowid_ = rowids_.front();
            rowids_.clear();
        }
    }
    listValid_ = true;
    blocks_.clear();
    // The current record keeps its row; when that row is gone, its number stays if there is one.
    if (currentRowid_ != 0) {
        if (const std::optional<size_t> position = PositionOf(currentRowid_))
            SetPosition(static_cast<int>(*position) + 1);
        else if (RecNo() > static_cast<int>(count_))
            SetPosition(static_cast<int>(count_));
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

int Table::DoRecordCount() { return static_cast<int>(count_); }

const Table::Block& Table::LoadBlock(size_t index) {
    // Blocks stay until the database changes or the table closes: the memory of the rows visited.
    if (const auto found = blocks_.find(index); found != blocks_.end()) return found->second;
    Block block;
    const size_t first = index * kBlock, count = std::min<size_t>(kBlock, count_ - first);
    const auto fields = static_cast<size_t>(FieldCount());
    block.values.resize(count * fields);
    block.present.assign(count, false);
    sqlite3_stmt* stmt = block_->Get();
    sqlite3_bind_int64(stmt, 1, RowidAt(first));
    sqlite3_bind_int64(stmt, 2, RowidAt(first + count - 1));
    size_t k = 0;
    while (block_->Step()) {
        // Rows deleted since the list was read stay absent; rows added since are not in the list.
        const int64_t rowid = sqlite3_column_int64(stmt, 0);
        while (k < count && RowidAt(first + k) < rowid) ++k;
        if (k == count || RowidAt(first + k) != rowid) continue;
        for (size_t c = 0; c < fields; ++c) ReadColumn(stmt, static_cast<int>(c) + 1, block.values[k * fields + c]);
        block.present[k++] = true;
    }
    return blocks_.emplace(index, std::move(block)).first->second;
}

bool Table::DoFetch(int recNo) {
    if (recNo < 1 || recNo > static_cast<int>(count_)) return false;
    const auto position = static_cast<size_t>(recNo - 1);
    const Block& block = LoadBlock(position / kBlock);
    const size_t row = position % kBlock;
    if (!block.present[row]) return false;
    const auto fields = static_cast<size_t>(FieldCount());
    for (size_t c = 0; c < fields; ++c) row_[c] = block.values[row * fields + c];
    currentRowid_ = RowidAt(position);
    return true;
}

ValueView Table::DoCell(int field) const {
    const Value& v = row_[static_cast<size_t>(field)];
    return ValueView{v.kind, v.i, v.r, v.bytes};
}

ValueView Table::DoPeek(int recNo, int field) {
    if (recNo < 1 || recNo > static_cast<int>(count_)) return {};
    const auto position = static_cast<size_t>(recNo - 1);
    const Block& block = LoadBlock(position / kBlock);
    const size_t row = position % kBlock;
    if (!block.present[row]) return {};
    const Value& v = block.values[row * static_cast<size_t>(FieldCount()) + static_cast<size_t>(field)];
    return ValueView{v.kind, v.i, v.r, v.bytes};
}

int Table::FindLastRecNo(const std::string& condition) {
    CheckActive();
    DoSync(true);
    if (count_ == 0) return 0;
    // Rows added after the list was read have no number yet. The "+" keeps the planner from walking
    // the rowids instead of searching an index of the condition.
    Statement find(Conn(), "SELECT max(rowid) FROM " + Quoted() + " WHERE +rowid<=? AND (" + text::ToUtf8(condition) + ")");
    sqlite3_bind_int64(find.Get(), 1, RowidAt(count_ - 1));
    if (!find.Step() || sqlite3_column_type(find.Get(), 0) == SQLITE_NULL) return 0;
    const std::optional<size_t> position = PositionOf(sqlite3_column_int64(find.Get(), 0));
    return position ? static_cast<int>(*position) + 1 : 0;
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
    for (int c : columns)
        if (BindValue(write.Get(), index++, row[static_cast<size_t>(c)]) != SQLITE_OK) Conn().Fail();
    if (!inserting) sqlite3_bind_int64(write.Get(), index, currentRowid_);
    write.Step();
    if (inserting) currentRowid_ = sqlite3_last_insert_rowid(Conn().Handle());
    LoadRowids();
    const std::optional<size_t> position = PositionOf(currentRowid_);
    return position ? static_cast<int>(*position) + 1 : RecNo();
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
