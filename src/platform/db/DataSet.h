#pragma once
// The data-access classes of the database engine: datasets (Table, Query) with their fields, and the
// data source that data-aware controls follow.
//
// Storage rules, the same for every reader and writer: texts are stored as UTF-8 and reach the
// program as Windows-1251; fixed-point quantities (int64 ten-thousandths) are stored as REAL and read
// back rounded; dates are stored as ISO text "YYYY-MM-DD HH:MM:SS"; truth values as 0 and 1.
//
// Threading: a dataset, its fields and its data sources belong to the thread that opens them. Open
// datasets of one thread share that thread's connection for their alias (see Database.h); nothing
// here may cross to another thread. The windows keep theirs on the main thread; a web request
// creates its own datasets and closes them before it answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regional.h"

namespace db {

class Connection;
class DataSet;
class DataSource;

enum class FieldType { String, Integer, Boolean, Currency, DateTime, Blob };

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What a data source tells the controls that follow it.
enum class DataEvent {
    DataSetChange,  // opened, closed, rows added or removed, another dataset chosen
    DataSetScroll,  // another record became current
    UpdateState,    // browse, edit or insert began
    RecordChange,   // a field of the current record was set
};

// A value as the engine stores it; texts are UTF-8.
struct Value {
    enum Kind : uint8_t { Null, Int, Real, Text, Blob };
    Kind kind = Null;
    int64_t i = 0;
    double r = 0;
    std::string bytes;
};

struct ValueView {
    Value::Kind kind = Value::Null;
    int64_t i = 0;
    double r = 0;
    std::string_view bytes;
};

// A column of the open dataset's current record. Reads convert from what is stored; a null reads as
// an empty text, 0, false or date 0. Writes need the dataset in edit or insert mode.
class Field {
public:
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Index() const { return index_; }
    DataSet& Owner() const { return owner_; }

    bool IsNull() const;
    // Texts as they are; numbers, quantities and dates in the regional forms; "True"/"False".
    std::string AsString() const;
    // The same appended to out; a text goes in without a copy of its own.
    void AppendString(std::string& out) const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    int64_t AsCurrency() const;  // fixed-point, ten-thousandths
    bool AsBoolean() const;
    text::TDateTime AsDateTime() const;
    std::string AsBytes() const;  // the stored bytes of a blob

    // A text is converted to the field's type with the regional formats; an empty text clears a
    // field that is not a text.
    void SetAsString(const std::string& value);
    void SetAsInteger(int32_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsCurrency(int64_t value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(text::TDateTime value);
    void SetAsBytes(const std::string& value);
    void Clear();

protected:
    friend class DataSet;
    Field(DataSet& owner, int index, std::string name, FieldType type)
        : owner_(owner), index_(index), name_(std::move(name)), type_(type) {}
    ValueView Read() const;
    void Write(Value value);

private:
    DataSet& owner_;
    int index_;
    std::string name_;
    FieldType type_;
};

// A binary field (pictures).
class BlobField : public Field {
public:
    // Loads the file's bytes unchanged; the error names the file and the system's reason.
    void LoadFromFile(const std::string& path);

private:
    friend class DataSet;
    using Field::Field;
};

class DataSet {
public:
    DataSet() = default;
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The alias; another value is refused while the dataset is open.
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& alias);

    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active);
    void Open();  // an open dataset stays as it is
    void Close();
    DataSetState State() const { return state_; }

    // RecordCount, First, Last, Open and Refresh bring the dataset up to date with every connection's
    // commits; moves by record number (SetRecNo, Next, Prior) work on the records as of then, and on
    // this thread's own changes at once. A walk that starts with RecordCount thus sees current rows.
    int RecordCount();
    // Record numbers count from 1; 0 while there is no current record. Moving to a number that has
    // no row leaves the current record where it is, without an error.
    int RecNo() const;
    void SetRecNo(int recNo);
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index) const;
    // Without regard to letter case; EDatabaseError when the dataset has no such field.
    Field& FieldByName(const std::string& name) const;
    Field* FindField(const std::string& name) const;

    virtual bool CanModify() const { return false; }
    void Edit();
    // A new record always goes after the last one: records are numbered in the order they were added.
    void Append();
    void Insert() { Append(); }
    void Post();
    void Cancel();
    // A field of the record in edit or insert mode has been set. Moving off the record writes it
    // only then; an untouched record is cancelled.
    bool Modified() const;
    void Delete();
    // Reads the current record and the record list again.
    void Refresh();

    // A field of any record as AsString gives it, without making that record current: a data grid
    // shows the records around the current one. The current record in edit mode gives its edited
    // value; a record that has no row gives an empty text.
    std::string RecordText(int recNo, int field);

protected:
    // The dataset's own part of opening: connection_ is set; AddField for each column.
    virtual void DoOpen() = 0;
    virtual void DoClose() = 0;
    // Brings the record list up to date: with every connection's commits (full) or with this
    // connection's own changes only.
    virtual void DoSync(bool /*full*/) {}
    virtual int DoRecordCount() = 0;
    // Makes record recNo (1..count) current; false when it is gone.
    virtual bool DoFetch(int recNo) = 0;
    virtual ValueView DoCell(int field) const = 0;
    // A field of record recNo (1..count) as stored, leaving the current record as it is; a null
    // value when the row is gone.
    virtual ValueView DoPeek(int recNo, int field) = 0;
    // Writes the edited record; returns the record number of the written row.
    virtual int DoPost(bool inserting, const std::vector<Value>& row, const std::vector<bool>& modified);
    virtual void DoDelete();
    virtual void DoRefresh() {}

    void AddField(const std::string& name, FieldType type);
    void ClearFields() { fields_.clear(); }
    // Where the dataset's own bookkeeping moved the current record (0: none).
    void SetPosition(int recNo) { recNo_ = recNo; }
    void CheckActive() const;
    void Notify(DataEvent event);
    Connection& Conn() const { return *connection_; }

    std::shared_ptr<Connection> connection_;

private:
    friend class Field;
    friend class DataSource;
    void CheckBrowseMode();
    void MoveTo(int recNo);
    void SetState(DataSetState state);

    std::string databaseName_;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Value> editRow_;
    std::vector<bool> modified_;
    int recNo_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<DataSource*> sources_;
};

// Links a dataset to the controls that show it (grid, navigator, picture). Listeners hear about the
// dataset's changes and about another dataset being chosen.
class DataSource {
public:
    using Listener = std::function<void(DataEvent)>;

    DataSource() = default;
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    DataSet* GetDataSet() const { return dataSet_; }
    void SetDataSet(DataSet* dataSet);

    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    friend class DataSet;
    void Send(DataEvent event);

    DataSet* dataSet_ = nullptr;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace db
