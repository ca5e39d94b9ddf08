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

Value ColumnValue(sqlite3_stmt* stmt, int column) {
    Value v;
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
    return v;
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
    fetch_ = std::make_unique<Statement>(Conn(), "SELECT * FROM " + Quoted() + " WHERE rowid=?");
    sqlite3_stmt* stmt = fetch_->Get();
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        FieldType type = FieldType::String;
        FieldTypeFromDeclared(sqlite3_column_decltype(stmt, c), type);
        AddField(text::FromUtf8(sqlite3_column_name(stmt, c)), type);
    }
    row_.assign(static_cast<size_t>(FieldCount()), Value{});
    listValid_ = false;
    currentRowid_ = 0;
    Sync();
}

void Table::DoClose() {
    fetch_.reset();
    rowids_.clear();
    row_.clear();
    listValid_ = false;
}

void Table::LoadRowids() {
    // Read the version first: a change committed meanwhile makes the next Sync read the list again.
    version_ = Conn().DataVersion();
    Statement list(Conn(), "SELECT rowid FROM " + Quoted() + " ORDER BY rowid");
    rowids_.clear();
    while (list.Step()) rowids_.push_back(sqlite3_column_int64(list.Get(), 0));
    listValid_ = true;
    // The current record keeps its row; when that row is gone, its number stays if there is one.
    if (currentRowid_ != 0) {
        auto it = std::lower_bound(rowids_.begin(), rowids_.end(), currentRowid_);
        if (it != rowids_.end() && *it == currentRowid_)
            SetPosition(static_cast<int>(it - rowids_.begin()) + 1);
        else if (RecNo() > static_cast<int>(rowids_.size()))
            SetPosition(static_cast<int>(rowids_.size()));
    }
}

void Table::Sync() {
    if (!listValid_ || Conn().DataVersion() != version_) LoadRowids();
}

int Table::DoRecordCount() {
    Sync();
    return static_cast<int>(rowids_.size());
}

bool Table::DoFetch(int recNo) {
    Sync();
    if (recNo < 1 || recNo > static_cast<int>(rowids_.size())) return false;
    sqlite3_stmt* stmt = fetch_->Get();
    sqlite3_bind_int64(stmt, 1, rowids_[static_cast<size_t>(recNo - 1)]);
    if (!fetch_->Step()) return false;
    for (int c = 0; c < FieldCount(); ++c) row_[static_cast<size_t>(c)] = ColumnValue(stmt, c);
    currentRowid_ = rowids_[static_cast<size_t>(recNo - 1)];
    fetch_->Reset();
    return true;
}

ValueView Table::DoCell(int field) const {
    const Value& v = row_[static_cast<size_t>(field)];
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
    listValid_ = false;
    Sync();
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
