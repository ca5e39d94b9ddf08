#pragma once
// An SQL statement on the alias, set line by line, with named parameters (":Data_start"). Open runs a
// statement that returns rows and keeps them all, so the record count is known at once and moves by
// record number cost nothing; ExecSQL runs one without rows. The rows cannot be edited. See DataSet.h
// for the storage rules and the threading rule.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

struct sqlite3_stmt;

namespace db {

class Query;
class Statement;

// A named parameter. Setting a value also sets its type; a date-time parameter is bound in the stored
// date form, so it compares correctly with stored dates.
class Param {
public:
    const std::string& Name() const { return name_; }
    FieldType DataType() const { return type_; }
    void SetDataType(FieldType type) { type_ = type; }
    bool Bound() const { return bound_; }

    void SetAsString(const std::string& value);
    void SetAsInteger(int32_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsCurrency(int64_t value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(text::TDateTime value);
    void SetAsBytes(const std::string& value);
    void Clear();  // binds NULL

private:
    friend class Query;
    explicit Param(std::string name) : name_(std::move(name)) {}
    // The value as it is bound, converted to the parameter's type.
    Value Stored() const;

    std::string name_;
    FieldType type_ = FieldType::String;
    bool bound_ = false;
    Value value_;
    text::TDateTime date_ = 0;
};

class Query : public DataSet {
public:
    // The statement text as a list of lines; changing it closes the query and rebuilds its parameters
    // (a parameter that keeps its name keeps its value).
    class Strings {
    public:
        void Clear();
        void Add(const std::string& line);
        int Count() const { return static_cast<int>(lines_.size()); }
        const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
        // Every line followed by CR LF.
        std::string Text() const;
        void SetText(const std::string& text);

    private:
        friend class Query;
        explicit Strings(Query& owner) : owner_(owner) {}
        Query& owner_;
        std::vector<std::string> lines_;
    };

    Query();
    ~Query() override;

    Strings SQL;

    int ParamCount() const { return static_cast<int>(params_.size()); }
    Param& Params(int index) { return params_.at(static_cast<size_t>(index)); }
    // Without regard to letter case; EDatabaseError when the statement has no such parameter.
    Param& ParamByName(const std::string& name);

    // Runs a statement without rows (rows of a SELECT are dropped). The query stays closed.
    void ExecSQL();
    // Rows changed by the last ExecSQL.
    int RowsAffected() const { return rowsAffected_; }

    // A unidirectional query keeps only the current row and reads the next one as Next moves on, so
    // a result of any size costs the memory of one row. It moves forward only (another move raises
    // EDatabaseError), and its record count is the rows read so far plus one while more follow. It
    // holds its statement, and with it a read transaction, until it reaches the end or is closed.
    // Refused while the query is open.
    bool UniDirectional() const { return uniDirectional_; }
    void SetUniDirectional(bool value);

    // A flag that another thread may set to stop the statement this query is running: the engine
    // then gives up at its next step, and the open or move fails with EDatabaseError. Null: none.
    void SetStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }

protected:
    void DoOpen() override;
    void DoClose() override;
    int DoRecordCount() override;
    bool DoFetch(int recNo) override;
    ValueView DoCell(int field) const override;
    ValueView DoPeek(int recNo, int field) override;

private:
    // The rows are kept in chunks that never move, so a large result costs no copying while it grows.
    struct Cell {
        Value::Kind kind;
        uint32_t length;  // of a text or blob
        union {
            int64_t i;
            double r;
            uint64_t at;  // chunk << 32 | offset of a text or blob in bytes_
        };
    };
    static constexpr size_t kCellChunk = size_t{1} << 16;
    static constexpr size_t kByteChunk = size_t{1} << 20;

    const Cell& CellAt(size_t index) const { return cells_[index / kCellChunk][index % kCellChunk]; }
    Cell& NewCell();
    ValueView View(size_t row, int field) const;
    uint64_t Keep(const void* data, size_t length);

    void SqlChanged();
    void BindParams(sqlite3_stmt* stmt);

    std::vector<Param> params_;
    bool uniDirectional_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    std::unique_ptr<Statement> cursor_;  // unidirectional: stands on the row after the current one
    bool ahead_ = false;                 // unidirectional: that row exists
    std::vector<Value> row_;             // unidirectional: the current row
    std::vector<std::unique_ptr<Cell[]>> cells_;
    size_t cellCount_ = 0;
    std::vector<std::string> bytes_;
    size_t rowCount_ = 0;
    size_t current_ = 0;
    int rowsAffected_ = 0;
};

}  // namespace db
