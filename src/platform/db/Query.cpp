/*
 * Runs SQL statements through a Query whose text is kept as lines, with typed named parameters and
 * two ways to hold the rows. Each change to the lines closes the query and rebuilds the parameters
 * from the text, keeping values by name. DoOpen prepares and binds the statement. It then either
 * reads every row into chunked cells and byte chunks that never move or, when unidirectional,
 * keeps the statement one row ahead of the current one. Fetches, cells and peeks are answered from
 * that store or that single row, and a set stop flag cuts off the engine's work while opening or
 * stepping.
 */
#include "platform/db/Query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Storage.h"
#include "platform/text/Codepage.h"
#include "platform/text/StringList.h"

namespace db {
namespace {

bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The ":name" parameters of a statement in order of first use, outside quotes and comments.
std::vector<std::string> ParamNames(const std::string& sql) {
    std::vector<std::string> names;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        // A quoted string or name is skipped to its closing character, so a colon inside it, as in
        // ':x', is no parameter; with no closing character the rest of the text is skipped.
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = sql.find(close, i + 1);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            i = end == std::string::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 2;
        } else if (c == ':' && i + 1 < sql.size() && NameChar(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && NameChar(sql[end])) ++end;
            std::string name = sql.substr(i + 1, end - i - 1);
            bool known = false;
            // Names compare without letter case and the first spelling wins: "a = :Id OR b = :ID"
            // yields the one name Id.
            for (const std::string& n : names) known = known || text::UpperCase(n) == text::UpperCase(name);
            if (!known) names.push_back(name);
            i = end;
        } else {
            ++i;
        }
    }
    return names;
}

// While alive, the engine gives up the statement the connection runs as soon as the flag is set.
class StopOn {
public:
    StopOn(sqlite3* db, const std::atomic<bool>* flag) : db_(flag ? db : nullptr) {
        // The handler runs about every 1000 virtual machine instructions, and its nonzero return
        // makes the engine interrupt the running statement; a connection holds one progress
        // handler, so this replaces any other until the destructor removes it.
        if (db_)
            sqlite3_progress_handler(
                db_, 1000, [](void* f) { return static_cast<const std::atomic<bool>*>(f)->load() ? 1 : 0; },
                const_cast<std::atomic<bool>*>(flag));
    }
    ~StopOn() {
        if (db_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    StopOn(const StopOn&) = delete;
    StopOn& operator=(const StopOn&) = delete;

private:
    sqlite3* db_;
};

}  // namespace

// ---- Param

void Param::SetAsString(const std::string& value) {
    // Only a Blob parameter turns into a String; any other type is kept, so a text set on an
    // Integer parameter is converted by Stored when it is bound.
    value_ = Value{Value::Text, 0, 0, value};
    if (type_ == FieldType::Blob) type_ = FieldType::String;
    bound_ = true;
}

void Param::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

void Param::SetAsLargeInt(int64_t value) {
    value_ = Value{Value::Int, value, 0, {}};
    type_ = FieldType::Integer;
    bound_ = true;
}

void Param::SetAsCurrency(int64_t value) {
    value_ = Value{Value::Int, value, 0, {}};
    type_ = FieldType::Currency;
    bound_ = true;
}

void Param::SetAsBoolean(bool value) {
    value_ = Value{Value::Int, value ? 1 : 0, 0, {}};
    type_ = FieldType::Boolean;
    bound_ = true;
}

void Param::SetAsDateTime(text::TDateTime value) {
    value_ = Value{Value::Real, 0, value, {}};
    type_ = FieldType::DateTime;
    bound_ = true;
}

void Param::SetAsBytes(const std::string& value) {
    value_ = Value{Value::Blob, 0, 0, value};
    type_ = FieldType::Blob;
    bound_ = true;
}

// Still counts as bound, so BindParams binds NULL instead of refusing the parameter.
void Param::Clear() {
    value_ = Value{};
    bound_ = true;
}

Value Param::Stored() const {
    // value_ holds what the setter was given (a text as Windows-1251); the type decides the stored form.
    const Value& v = value_;
    if (v.kind == Value::Null) return {};
    const bool text = v.kind == Value::Text;
    switch (type_) {
        case FieldType::String:
            if (text) return Value{Value::Text, 0, 0, text::ToUtf8(v.bytes)};
            return Value{Value::Text, 0, 0, text::IntToStr(v.i)};
        case FieldType::Integer:
            return Value{Value::Int, text ? text::StrToInt64(v.bytes) : v.i, 0, {}};
        case FieldType::Boolean:
            return Value{Value::Int, (text ? text::StrToBool(v.bytes) : v.i != 0) ? 1 : 0, 0, {}};
        case FieldType::Currency:
            // Currency is bound as a real: a text is first read as a quantity, an integer is taken
            // as one.
            return Value{Value::Real, 0, text::QuantToDouble(text ? text::StrToQuant(v.bytes) : v.i), {}};
        case FieldType::DateTime:
            return Value{Value::Text, 0, 0, IsoDateTime(text ? StrToDateTime(v.bytes) : v.r)};
        case FieldType::Blob: return v;
    }
    return {};
}

// ---- Query::Strings

void Query::Strings::Clear() {
    lines_.clear();
    owner_.SqlChanged();
}

void Query::Strings::Add(const std::string& line) {
    lines_.push_back(line);
    owner_.SqlChanged();
}

std::string Query::Strings::Text() const { return text::LinesText(lines_); }

void Query::Strings::SetText(const std::string& value) {
    lines_ = text::SplitLines(value);
    owner_.SqlChanged();
}

// ---- Query

Query::Query() : SQL(*this) {}

Query::~Query() { Close(); }

void Query::SqlChanged() {
    Close();
    std::vector<Param> kept;
    // Parameters follow the new text's order of first use; a name the old list had, in any letter
    // case, keeps its value, type and bound state but takes the new spelling, e.g. old ID set to 5
    // and new text using :Id gives Id = 5. Names the text no longer uses are dropped.
    for (const std::string& name : ParamNames(SQL.Text())) {
        Param p(name);
        for (const Param& old : params_)
            if (text::UpperCase(old.name_) == text::UpperCase(name)) {
                p = old;
                p.name_ = name;
            }
        kept.push_back(std::move(p));
    }
    params_ = std::move(kept);
}

Param& Query::ParamByName(const std::string& name) {
    for (Param& p : params_)
        if (text::UpperCase(p.name_) == text::UpperCase(name)) return p;
    throw EDatabaseError("Parameter '" + name + "' not found");
}

void Query::BindParams(sqlite3_stmt* stmt) {
    // The engine's parameters are walked by index from 1; one without the ':' form, such as a bare
    // '?' (no name) or '@x', is looked up as "?" or "@x", matches no Param and raises.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        const std::string name = raw && raw[0] == ':' ? text::FromUtf8(raw + 1) : std::string(raw ? raw : "?");
        Param* param = nullptr;
        for (Param& p : params_)
            if (text::UpperCase(p.name_) == text::UpperCase(name)) param = &p;
        // A parameter that was never set or cleared stops binding here, before any row is read.
        if (!param || !param->bound_) throw EDatabaseError("No value for parameter '" + name + "'");
        const int rc = BindValue(stmt, i, param->Stored());
        if (rc != SQLITE_OK) Conn().Fail();
    }
}

Query::Cell& Query::NewCell() {
    // A new chunk of 65536 cells is made whenever the count reaches a multiple of that size, e.g.
    // cell 65536 is the first of chunk 1; earlier chunks never move, and the cells come
    // uninitialised, so DoOpen sets each member a cell's kind uses.
    if (cellCount_ % kCellChunk == 0) cells_.push_back(std::make_unique_for_overwrite<Cell[]>(kCellChunk));
    return cells_.back()[cellCount_++ % kCellChunk];
}

uint64_t Query::Keep(const void* data, size_t length) {
    // Capacity is fixed by reserve and append never goes past it, so a chunk never reallocates and
    // kept offsets stay valid; a value that does not fit starts a new chunk, sized to the value
    // when larger than kByteChunk.
    if (bytes_.empty() || bytes_.back().size() + length > bytes_.back().capacity()) {
        // Small results stay small: the first chunk is a sixteenth of the others.
        bytes_.emplace_back();
        bytes_.back().reserve(std::max(bytes_.size() == 1 ? kByteChunk / 16 : kByteChunk, length));
    }
    std::string& chunk = bytes_.back();
    // The chunk index goes above the offset, split again by View with >> 32 and & 0xFFFFFFFF: with
    // the 64 KiB first chunk holding 60000 bytes, a 10000-byte text opens chunk 1 and is kept at
    // (1 << 32) | 0.
    const uint64_t at = (static_cast<uint64_t>(bytes_.size() - 1) << 32) | chunk.size();
    chunk.append(static_cast<const char*>(data), length);
    return at;
}

void Query::DoOpen() {
    // The statement is prepared and bound before DoClose runs, so a failure in either leaves the
    // previous result in place.
    auto stmt = std::make_unique<Statement>(Conn(), text::ToUtf8(SQL.Text()));
    sqlite3_stmt* s = stmt->Get();
    const int columns = sqlite3_column_count(s);
    if (columns == 0) throw EDatabaseError("The statement returns no result set");
    BindParams(s);
    DoClose();
    const StopOn stop(Conn().Handle(), stop_);
    // Each column's kind is the first non-null one met; a column that is NULL throughout, or a
    // result with no rows, stays Null.
    std::vector<Value::Kind> firstKinds(static_cast<size_t>(columns), Value::Null);
    if (uniDirectional_) {
        // Only the current row is kept; the statement stays on the next one.
        cursor_ = std::move(stmt);
        // The first row is stepped now so that ahead_ tells whether one exists; field kinds come
        // from that row alone, and row_ is filled only by DoFetch.
        ahead_ = cursor_->Step();
        if (ahead_)
            for (int c = 0; c < columns; ++c) firstKinds[static_cast<size_t>(c)] = ReadColumn(s, c).kind;
        row_.assign(static_cast<size_t>(columns), Value{});
    } else {
        while (stmt->Step()) {
            for (int c = 0; c < columns; ++c) {
                const ValueView v = ReadColumn(s, c);
                Cell& cell = NewCell();
                cell.kind = v.kind;
                cell.length = 0;
                if (v.kind == Value::Int) cell.i = v.i;
                if (v.kind == Value::Real) cell.r = v.r;
                if (v.kind == Value::Text || v.kind == Value::Blob) {
                    cell.length = static_cast<uint32_t>(v.bytes.size());
                    cell.at = Keep(v.bytes.data(), v.bytes.size());
                }
                if (firstKinds[static_cast<size_t>(c)] == Value::Null) firstKinds[static_cast<size_t>(c)] = v.kind;
            }
            ++rowCount_;
        }
    }
    for (int c = 0; c < columns; ++c) {
        FieldType type = FieldTypeFromKind(firstKinds[static_cast<size_t>(c)]);
        FieldTypeFromDeclared(sqlite3_column_decltype(s, c), type);
        AddField(text::FromUtf8(sqlite3_column_name(s, c)), type);
    }
    current_ = 0;
}

void Query::DoClose() {
    cursor_.reset();
    ahead_ = false;
    row_.clear();
    cells_.clear();
    cellCount_ = 0;
    bytes_.clear();
    rowCount_ = 0;
}

// Unidirectional: rows read so far plus one while another waits, e.g. 3 fetched with more to come
// gives 4; buffered, ahead_ is false and the count is exact.
int Query::DoRecordCount() { return static_cast<int>(rowCount_) + (ahead_ ? 1 : 0); }

bool Query::DoFetch(int recNo) {
    if (cursor_) {
        // Asking again for the current row succeeds without reading; only the next record number
        // may follow, and only while a row waits.
        if (static_cast<size_t>(recNo) == rowCount_ && recNo > 0) return true;
        if (static_cast<size_t>(recNo) != rowCount_ + 1 || !ahead_)
            throw EDatabaseError("Operation not allowed on a unidirectional dataset");
        sqlite3_stmt* s = cursor_->Get();
        // Values are copied into row_ before stepping, because a step replaces what the engine's
        // column accessors return.
        for (size_t c = 0; c < row_.size(); ++c) ReadColumn(s, static_cast<int>(c), row_[c]);
        ++rowCount_;
        const StopOn stop(Conn().Handle(), stop_);
        ahead_ = cursor_->Step();
        return true;
    }
    if (recNo < 1 || static_cast<size_t>(recNo) > rowCount_) return false;
    current_ = static_cast<size_t>(recNo - 1);
    return true;
}

ValueView Query::DoCell(int field) const {
    if (cursor_) {
        const Value& v = row_[static_cast<size_t>(field)];
        return ValueView{v.kind, v.i, v.r, v.bytes};
    }
    return View(current_, field);
}

ValueView Query::DoPeek(int recNo, int field) {
    if (cursor_) return static_cast<size_t>(recNo) == rowCount_ ? DoCell(field) : ValueView{};
    if (recNo < 1 || static_cast<size_t>(recNo) > rowCount_) return {};
    return View(static_cast<size_t>(recNo - 1), field);
}

ValueView Query::View(size_t row, int field) const {
    const Cell& cell = CellAt(row * static_cast<size_t>(FieldCount()) + static_cast<size_t>(field));
    switch (cell.kind) {
        case Value::Int: return ValueView{Value::Int, cell.i, 0, {}};
        case Value::Real: return ValueView{Value::Real, 0, cell.r, {}};
        case Value::Text:
        case Value::Blob: {
            const std::string& chunk = bytes_[cell.at >> 32];
            return ValueView{cell.kind, 0, 0, std::string_view(chunk).substr(cell.at & 0xFFFFFFFFu, cell.length)};
        }
        default: return {};
    }
}

void Query::SetUniDirectional(bool value) {
    if (value == uniDirectional_) return;
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    uniDirectional_ = value;
}

void Query::ExecSQL() {
    Close();
    std::shared_ptr<Connection> connection = Connection::ForAlias(DatabaseName());
    Statement stmt(*connection, text::ToUtf8(SQL.Text()));
    // connection_ holds the alias's connection only while parameters are bound and rows stepped,
    // and is reset on success and on failure alike.
    connection_ = connection;
    try {
        BindParams(stmt.Get());
        while (stmt.Step()) {
        }
    } catch (...) {
        connection_.reset();
        throw;
    }
    connection_.reset();
    // sqlite3_changes counts the rows of the most recently completed INSERT, UPDATE or DELETE on
    // the connection, so a statement of another kind reports an earlier statement's count.
    rowsAffected_ = sqlite3_changes(connection->Handle());
}

}  // namespace db
