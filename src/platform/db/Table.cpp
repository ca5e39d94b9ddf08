#include "platform/db/Table.h"

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/IntegerLiterals.h"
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

// Another connection's commit empties the engine's page cache, and a count visits every page of an
// index: mapped, the pages are read in place instead of copied in one by one. The mapping ends with
// the statement, so the file's pages do not stay in the process's resident memory; an engine built
// without mapping reads them as before.
class MappedReads {
public:
    explicit MappedReads(sqlite3* db) : db_(db) { sqlite3_exec(db_, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr); }
    ~MappedReads() { sqlite3_exec(db_, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr); }
    MappedReads(const MappedReads&) = delete;
    MappedReads& operator=(const MappedReads&) = delete;

private:
    sqlite3* db_;
};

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
    schemaName_ = text::ToUtf8(TableOf(tableName_));
    row_.assign(static_cast<size_t>(FieldCount()), Value{});
    listValid_ = false;
    currentRowid_ = 0;
    lastFetched_ = kNone;
    Conn().Watch(this);
}

void Table::DoClose() {
    Conn().Unwatch(this);
    block_.reset();
    rowids_.Clear();
    const size_t held = cachedBytes_;
    DropBlocks();
    row_.clear();
    listValid_ = false;
    // The blocks were many small pieces of the heap; what they leave free goes back to the system,
    // so a closed window costs no memory.
    if (held > kCacheBudget / 8) malloc_trim(0);
}

void Table::RowChanged(Change change, const char* table, int64_t rowid) {
    if (!listValid_ || sqlite3_stricmp(table, schemaName_.c_str()) != 0) return;
    if (++followed_ > kMaxFollowed) {
        listValid_ = false;
        return;
    }
    // A row the list does not hold changed (its rowid was changed), or one it holds was added again:
    // the list no longer tells, and is read anew.
    const std::optional<size_t> known = rowids_.Find(rowid);
    if (known.has_value() != (change != Change::Insert)) {
        listValid_ = false;
        return;
    }
    switch (change) {
        case Change::Update:
            DropBlock(*known / kBlock);
            return;
        case Change::Insert: {
            const size_t position = rowids_.Insert(rowid);
            // A row added last fills the last block; one added between others moves every block after it.
            if (position + 1 == rowids_.Size())
                DropBlock(position / kBlock);
            else
                DropBlocks();
            moved_ = true;
            return;
        }
        case Change::Delete:
            rowids_.Erase(rowid);
            if (*known == rowids_.Size())
                DropBlock(*known / kBlock);
            else
                DropBlocks();
            moved_ = true;
            return;
    }
}

void Table::LoadRowids() {
    // Read the versions first: a change committed meanwhile makes the next check read the list again.
    version_ = Conn().DataVersion();
    ownChanges_ = Conn().TotalChanges();
    told_ = Conn().Told();
    // Each part is the engine's own shortcut: the count from the smallest index, the ends from the
    // rowid tree. One statement, so the three agree.
    int64_t count = 0, first = 0, last = 0;
    {
        const MappedReads mapped(Conn().Handle());
        // Given back, and so reset, before the mapping ends.
        Statement bounds(Conn(), "SELECT (SELECT count(*) FROM " + Quoted() + "),(SELECT min(rowid) FROM " + Quoted() +
                                     "),(SELECT max(rowid) FROM " + Quoted() + ")");
        bounds.Step();
        count = sqlite3_column_int64(bounds.Get(), 0);
        first = sqlite3_column_int64(bounds.Get(), 1);
        last = sqlite3_column_int64(bounds.Get(), 2);
    }
    ++listReads_;
    if (count == 0 || last - first + 1 == count) {
        rowids_.Assign(first, static_cast<size_t>(count));
    } else {
        // Gaps: the list itself, read in one statement so that it is one state of the table.
        rowids_.Clear();
        Statement list(Conn(), "SELECT rowid FROM " + Quoted() + " ORDER BY rowid");
        while (list.Step()) rowids_.Append(sqlite3_column_int64(list.Get(), 0));
    }
    listValid_ = true;
    followed_ = 0;
    moved_ = false;
    DropBlocks();
    KeepPosition();
}

void Table::KeepPosition() {
    moved_ = false;
    if (currentRowid_ == 0) return;
    const int count = DoRecordCount();
    if (const std::optional<size_t> position = rowids_.Find(currentRowid_))
        SetPosition(static_cast<int>(*position) + 1);
    else if (RecNo() > count)
        SetPosition(count);
}

void Table::DoSync(bool full) {
    // This connection's own changes have been followed as they were made, unless the engine made some
    // untold; other connections' commits need a look at the database, a read transaction of its own.
    if (listValid_ && Conn().TotalChanges() - ownChanges_ != static_cast<int64_t>(Conn().Told() - told_))
        listValid_ = false;
    if (listValid_ && full && Conn().DataVersion() != version_) listValid_ = false;
    if (!listValid_) return LoadRowids();
    followed_ = 0;
    if (moved_) KeepPosition();
}

int Table::DoRecordCount() { return static_cast<int>(rowids_.Size()); }

void Table::DropBlock(size_t index) {
    const auto found = blocks_.find(index);
    if (found == blocks_.end()) return;
    cachedBytes_ -= found->second.bytes;
    uses_.erase(found->second.use);
    blocks_.erase(found);
}

void Table::DropBlocks() {
    jumpedTo_.clear();
    blocks_.clear();
    uses_.clear();
    cachedBytes_ = 0;
}

size_t Table::ReadRows(size_t first, size_t count, Value* values, std::vector<bool>& present) {
    const auto fields = static_cast<size_t>(FieldCount());
    present.assign(count, false);
    sqlite3_stmt* stmt = block_->Get();
    sqlite3_bind_int64(stmt, 1, RowidAt(first));
    sqlite3_bind_int64(stmt, 2, RowidAt(first + count - 1));
    size_t k = 0, found = 0;
    while (block_->Step()) {
        // Rows deleted since the list was read stay absent; rows added since are not in the list.
        const int64_t rowid = sqlite3_column_int64(stmt, 0);
        while (k < count && RowidAt(first + k) < rowid) ++k;
        if (k == count || RowidAt(first + k) != rowid) continue;
        for (size_t c = 0; c < fields; ++c) ReadColumn(stmt, static_cast<int>(c) + 1, values[k * fields + c]);
        present[k++] = true;
        ++found;
    }
    return found;
}

const Table::Block& Table::LoadBlock(size_t index) {
    if (const auto found = blocks_.find(index); found != blocks_.end()) {
        uses_.splice(uses_.begin(), uses_, found->second.use);
        return found->second;
    }
    Block block;
    const size_t first = index * kBlock, count = std::min<size_t>(kBlock, rowids_.Size() - first);
    block.values.resize(count * static_cast<size_t>(FieldCount()));
    ReadRows(first, count, block.values.data(), block.present);
    block.bytes = sizeof(Block) + block.values.capacity() * sizeof(Value) + block.present.capacity() / 8;
    for (const Value& v : block.values)
        if (v.bytes.capacity() > std::string().capacity()) block.bytes += v.bytes.capacity();
    // The blocks least recently used give way to the budget; the one just read always stays.
    while (!uses_.empty() && cachedBytes_ + block.bytes > kCacheBudget) DropBlock(uses_.back());
    uses_.push_front(index);
    block.use = uses_.begin();
    cachedBytes_ += block.bytes;
    return blocks_.emplace(index, std::move(block)).first->second;
}

bool Table::DoFetch(int recNo) {
    if (recNo < 1 || recNo > DoRecordCount()) return false;
    const auto position = static_cast<size_t>(recNo - 1);
    const size_t previous = std::exchange(lastFetched_, position);
    // The first jump into a block that is not kept reads its row alone: a lookup that lands on one
    // record pays for one row. A step to a neighbour, or a second visit, reads the whole block.
    const size_t index = position / kBlock;
    const bool neighbour = previous != kNone && (position + 1 == previous || position == previous + 1);
    if (jumpedTo_.size() <= index) jumpedTo_.resize(index + 1);
    if (!neighbour && !jumpedTo_[index] && !blocks_.contains(index)) {
        jumpedTo_[index] = true;
        jumped_.resize(row_.size());
        if (ReadRows(position, 1, jumped_.data(), single_) == 0) return false;
        row_.swap(jumped_);
        currentRowid_ = RowidAt(position);
        return true;
    }
    const Block& block = LoadBlock(index);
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
    if (recNo < 1 || recNo > DoRecordCount()) return {};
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
    if (rowids_.Size() == 0) return 0;
    // Rows added after the list was read have no number yet. The "+" keeps the planner from walking
    // the rowids instead of searching an index of the condition; without an index the walk goes
    // backwards and stops at the first row that meets it, testing the bound only on rows that meet
    // the condition. The code typed at every key is a number in the condition: as a parameter,
    // every lookup runs the one prepared statement. The line break ends a comment the condition
    // may end with.
    const IntegerLiterals shape = ParameteriseIntegers(text::ToUtf8(condition), 2);
    Statement find(Conn(), "SELECT rowid FROM " + Quoted() + " WHERE (" + shape.text +
                               "\n) AND +rowid<=?1 ORDER BY rowid DESC LIMIT 1");
    sqlite3_bind_int64(find.Get(), 1, RowidAt(rowids_.Size() - 1));
    for (size_t k = 0; k < shape.values.size(); ++k)
        sqlite3_bind_int64(find.Get(), static_cast<int>(k) + 2, shape.values[k]);
    if (!find.Step()) return 0;
    const std::optional<size_t> position = rowids_.Find(sqlite3_column_int64(find.Get(), 0));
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
    DoSync(false);
    const std::optional<size_t> position = rowids_.Find(currentRowid_);
    return position ? static_cast<int>(*position) + 1 : RecNo();
}

void Table::DoDelete() {
    Statement erase(Conn(), "DELETE FROM " + Quoted() + " WHERE rowid=?");
    sqlite3_bind_int64(erase.Get(), 1, currentRowid_);
    erase.Step();
    currentRowid_ = 0;
}

void Table::DoRefresh() { listValid_ = false; }

}  // namespace db
