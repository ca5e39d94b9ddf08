/*
 * Implements the record-at-a-time dataset layer over a Connection. A DataSet keeps a 1-based
 * current record number (0 for none), bof and eof flags, and an edit buffer with a modified flag
 * per field, and it reaches the data through its Do* steps. Fields read from the edit buffer while
 * editing and from the current record otherwise, converting stored values on every read and write.
 * Navigation and Append first settle a pending edit through CheckBrowseMode, which posts the edit
 * when any field was written. Each state or position change goes through DataSources to their
 * listeners, and both walk copies so a listener may rewire them.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Storage.h"
#include "platform/os/Os.h"
#include "platform/text/Codepage.h"

namespace db {
namespace {

const char* TypeName(FieldType type) {
    switch (type) {
        case FieldType::String: return "String";
        case FieldType::Integer: return "Integer";
        case FieldType::Boolean: return "Boolean";
        case FieldType::Currency: return "Currency";
        case FieldType::DateTime: return "DateTime";
        case FieldType::Blob: return "Blob";
    }
    return "Unknown";
}

// Text goes through text::ToUtf8 because the engine stores UTF-8; Real takes a fixed-point amount
// and stores it as a double.
Value Text(std::string_view cp1251) { return Value{Value::Text, 0, 0, text::ToUtf8(cp1251)}; }
Value Int(int64_t v) { return Value{Value::Int, v, 0, {}}; }
Value Real(int64_t quant) { return Value{Value::Real, 0, text::QuantToDouble(quant), {}}; }

// Field names compare without regard to case; the windows look fields up for every record they visit.
bool SameName(std::string_view a, std::string_view b) {
    // Byte lengths are compared first. Where a byte pair differs, two ASCII bytes are compared
    // case-blind, so id and ID match on this fast path; any non-ASCII difference falls back to
    // comparing both whole names upper-cased.
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const auto x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
        if (x == y) continue;
        if (x >= 0x80 || y >= 0x80) return text::UpperCase(a) == text::UpperCase(b);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

std::string FormatDateText(std::string_view stored) {
    text::TDateTime t = 0;
    // Stored ISO date text is shown in the program's date format; text that does not parse is
    // shown as stored.
    if (ParseIsoDateTime(stored, t)) return text::DateTimeToStr(t);
    return text::FromUtf8(stored);
}

// What AsString gives for a stored value of a field of this type.
std::string Display(const ValueView& v, FieldType type) {
    switch (v.kind) {
        case Value::Null: return {};
        case Value::Int:
            // A Boolean field shows a stored integer as True or False, with any nonzero value
            // counting as True.
            if (type == FieldType::Boolean) return v.i ? "True" : "False";
            return text::IntToStr(v.i);
        case Value::Real:
            // Shown, not converted: a number beyond the fixed-point range appears as it is stored.
            try {
                return text::QuantToStr(text::QuantFromDouble(v.r));
            } catch (const EConvertError&) {
                char buf[32];
                // This is the shortest text that reads back to the same double, or an empty string
                // if the conversion fails.
                const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.r);
                return std::string(buf, ec == std::errc() ? end : buf);
            }
        case Value::Text: return type == FieldType::DateTime ? FormatDateText(v.bytes) : text::FromUtf8(v.bytes);
        // Blob bytes come back without conversion.
        case Value::Blob: return std::string(v.bytes);
    }
    return {};
}

}  // namespace

// ---- Field

ValueView Field::Read() const {
    // While editing, the view points into the edit buffer and stays valid until that field is
    // written again. In browse mode with no current record the view is null; otherwise it comes
    // from DoCell.
    const DataSet& ds = owner_;
    ds.CheckActive();
    if (ds.state_ == DataSetState::Edit || ds.state_ == DataSetState::Insert) {
        const Value& v = ds.editRow_[static_cast<size_t>(index_)];
        return ValueView{v.kind, v.i, v.r, v.bytes};
    }
    if (ds.recNo_ == 0) return {};
    return ds.DoCell(index_);
}

void Field::Write(Value value) {
    DataSet& ds = owner_;
    ds.CheckActive();
    // Writes go only to the edit buffer; the record itself changes on Post.
    if (ds.state_ != DataSetState::Edit && ds.state_ != DataSetState::Insert)
        throw EDatabaseError("Dataset not in edit or insert mode");
    ds.editRow_[static_cast<size_t>(index_)] = std::move(value);
    ds.modified_[static_cast<size_t>(index_)] = true;
    ds.Notify(DataEvent::RecordChange);
}

bool Field::IsNull() const { return Read().kind == Value::Null; }

std::string Field::AsString() const { return Display(Read(), type_); }

void Field::AppendString(std::string& out) const {
    const ValueView v = Read();
    // Plain text is appended straight from UTF-8 with no temporary string; date text and the other
    // kinds go through Display.
    if (v.kind == Value::Text && type_ != FieldType::DateTime) return text::AppendFromUtf8(out, v.bytes);
    out += Display(v, type_);
}

int64_t Field::AsLargeInt() const {
    const ValueView v = Read();
    switch (v.kind) {
        case Value::Null: return 0;
        case Value::Int: return v.i;
        // A real is rounded to the nearest integer and text is parsed, which may throw; a blob
        // cannot be read as a number.
        case Value::Real: return text::RoundToInt64(v.r);
        case Value::Text: return text::StrToInt64(text::FromUtf8(v.bytes));
        case Value::Blob: break;
    }
    throw EDatabaseError("Field '" + name_ + "' cannot be read as Integer");
}

int32_t Field::AsInteger() const {
    const int64_t i = AsLargeInt();
    // Checked after the 64-bit read, so a value outside the int32 range throws instead of
    // wrapping.
    if (i < INT32_MIN || i > INT32_MAX)
        throw EConvertError("'" + text::IntToStr(i) + "' is not a valid integer value");
    return static_cast<int32_t>(i);
}

int64_t Field::AsCurrency() const {
    const ValueView v = Read();
    switch (v.kind) {
        case Value::Null: return 0;
        // A stored integer counts whole units and is scaled to the fixed-point amount.
        case Value::Int: return text::QuantFromWhole(v.i);
        case Value::Real: return text::QuantFromDouble(v.r);
        case Value::Text: return text::StrToQuant(text::FromUtf8(v.bytes));
        case Value::Blob: break;
    }
    throw EDatabaseError("Field '" + name_ + "' cannot be read as Currency");
}

bool Field::AsBoolean() const {
    const ValueView v = Read();
    switch (v.kind) {
        case Value::Null: return false;
        case Value::Int: return v.i != 0;
        case Value::Real: return v.r != 0;
        case Value::Text: return text::StrToBool(text::FromUtf8(v.bytes));
        case Value::Blob: break;
    }
    throw EDatabaseError("Field '" + name_ + "' cannot be read as Boolean");
}

text::TDateTime Field::AsDateTime() const {
    const ValueView v = Read();
    switch (v.kind) {
        case Value::Null: return 0;
        // A stored number is taken as a TDateTime value and checked.
        case Value::Int: return text::CheckDateTime(static_cast<double>(v.i));
        case Value::Real: return text::CheckDateTime(v.r);
        case Value::Text: {
            text::TDateTime t = 0;
            if (ParseIsoDateTime(v.bytes, t)) return t;  // the stored form, read without a copy
            // Text not in the stored ISO form is parsed in the program's date format.
            return StrToDateTime(text::FromUtf8(v.bytes));
        }
        case Value::Blob: break;
    }
    throw EDatabaseError("Field '" + name_ + "' cannot be read as DateTime");
}

std::string Field::AsBytes() const {
    const ValueView v = Read();
    // Text and blobs give the stored bytes unconverted, text as UTF-8; other kinds give their
    // display string.
    if (v.kind == Value::Text || v.kind == Value::Blob) return std::string(v.bytes);
    return AsString();
}

void Field::SetAsString(const std::string& value) {
    // String and Blob fields store even an empty string; for the other types an empty string
    // clears the field to null.
    if (type_ == FieldType::String) return Write(Text(value));
    if (type_ == FieldType::Blob) return Write(Value{Value::Blob, 0, 0, value});
    if (value.empty()) return Clear();
    switch (type_) {
        case FieldType::Integer: return Write(Int(text::StrToInt64(value)));
        case FieldType::Boolean: return Write(Int(text::StrToBool(value) ? 1 : 0));
        case FieldType::Currency: return Write(Real(text::StrToQuant(value)));
        // Dates are stored as ISO text, which AsDateTime reads back without a copy.
        case FieldType::DateTime: return Write(Value{Value::Text, 0, 0, IsoDateTime(StrToDateTime(value))});
        default: break;
    }
}

void Field::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

// DateTime and Blob fields refuse an integer.
void Field::SetAsLargeInt(int64_t value) {
    switch (type_) {
        case FieldType::Integer: return Write(Int(value));
        case FieldType::Boolean: return Write(Int(value != 0));
        case FieldType::Currency: return Write(Real(text::QuantFromWhole(value)));
        case FieldType::String: return Write(Text(text::IntToStr(value)));
        default: break;
    }
    throw EDatabaseError("Type mismatch for field '" + name_ + "', expecting: " + TypeName(type_) +
                         " actual: Integer");
}

void Field::SetAsCurrency(int64_t value) {
    switch (type_) {
        case FieldType::Currency: return Write(Real(value));
        case FieldType::Integer:  // rounded, halves away from zero
            // The truncating quotient is adjusted by the remainder divided by half a unit, which
            // adds 1 or -1 once the remainder reaches a half: 2½ units gives 2 + 1 = 3, and -2½
            // gives -2 - 1 = -3.
            return Write(Int(value / text::QuantScale + value % text::QuantScale / (text::QuantScale / 2)));
        case FieldType::String: return Write(Text(text::QuantToStr(value)));
        default: break;
    }
    throw EDatabaseError("Type mismatch for field '" + name_ + "', expecting: " + TypeName(type_) +
                         " actual: Currency");
}

void Field::SetAsBoolean(bool value) {
    switch (type_) {
        case FieldType::Boolean:
        case FieldType::Integer: return Write(Int(value ? 1 : 0));
        // A String field stores the same words that Display shows for a Boolean.
        case FieldType::String: return Write(Text(value ? "True" : "False"));
        default: break;
    }
    throw EDatabaseError("Type mismatch for field '" + name_ + "', expecting: " + TypeName(type_) +
                         " actual: Boolean");
}

void Field::SetAsDateTime(text::TDateTime value) {
    switch (type_) {
        case FieldType::DateTime: return Write(Value{Value::Text, 0, 0, IsoDateTime(value)});
        case FieldType::String: return Write(Text(text::DateTimeToStr(value)));
        default: break;
    }
    throw EDatabaseError("Type mismatch for field '" + name_ + "', expecting: " + TypeName(type_) +
                         " actual: DateTime");
}

void Field::SetAsBytes(const std::string& value) {
    if (type_ != FieldType::Blob && type_ != FieldType::String)
        throw EDatabaseError("Type mismatch for field '" + name_ + "', expecting: " + TypeName(type_) +
                             " actual: Blob");
    // Unlike SetAsString, a String field gets these bytes as text with no codepage conversion.
    Write(Value{type_ == FieldType::Blob ? Value::Blob : Value::Text, 0, 0, value});
}

// A default Value is null, and clearing marks the field modified like any other write.
void Field::Clear() { Write(Value{}); }

void BlobField::LoadFromFile(const std::string& path) {
    std::string bytes;
    // The whole file is read into memory and stored as the field's value.
    if (!os::ReadFile(path, bytes))
        throw Exception("Cannot open file \"" + path + "\". " + os::LastErrorText());
    SetAsBytes(bytes);
}

// ---- DataSet

DataSet::~DataSet() {
    // Each source forgets this dataset before its listeners hear DataSetChange, so none of them
    // reaches back into it. The copy protects the walk from a listener that rewires its source.
    const std::vector<DataSource*> sources = sources_;
    for (DataSource* source : sources) {
        source->dataSet_ = nullptr;
        source->Send(DataEvent::DataSetChange);
    }
}

void DataSet::SetDatabaseName(const std::string& alias) {
    // The same name is accepted even while the dataset is open; a different one only while it is
    // closed.
    if (alias == databaseName_) return;
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    databaseName_ = alias;
}

void DataSet::SetActive(bool active) { active ? Open() : Close(); }

void DataSet::Open() {
    if (Active()) return;
    try {
        // The connection is taken first so DoOpen can use it. The edit buffers are then sized to
        // the fields DoOpen leaves.
        connection_ = Connection::ForAlias(databaseName_);
        DoOpen();
        editRow_.assign(fields_.size(), Value{});
        modified_.assign(fields_.size(), false);
        recNo_ = 0;
        // The dataset starts before any record; only a successful fetch of record 1 makes that
        // record current.
        eof_ = bof_ = true;
        DoSync(true);
        if (DoRecordCount() > 0 && DoFetch(1)) {
            recNo_ = 1;
            eof_ = false;
        }
    } catch (...) {
        // A failed open undoes what it built. DoClose runs only if a connection was obtained, and
        // the state never leaves Inactive.
        if (connection_) DoClose();
        fields_.clear();
        connection_.reset();
        recNo_ = 0;
        throw;
    }
    state_ = DataSetState::Browse;
    Notify(DataEvent::DataSetChange);
}

void DataSet::Close() {
    if (!Active()) return;
    DoClose();
    fields_.clear();
    // Releasing the connection closes it if this dataset was its last holder.
    connection_.reset();
    state_ = DataSetState::Inactive;
    recNo_ = 0;
    eof_ = bof_ = true;
    Notify(DataEvent::DataSetChange);
}

void DataSet::CheckActive() const {
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void DataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // A pending edit is posted if any field was written and dropped otherwise, so moving away
    // keeps changes.
    if (Modified()) Post();
    else Cancel();
}

int DataSet::RecordCount() {
    CheckActive();
    DoSync(true);
    return DoRecordCount();
}

// 0 while inserting, because the new row has no record number until it is posted.
int DataSet::RecNo() const { return state_ == DataSetState::Insert ? 0 : recNo_; }

void DataSet::MoveTo(int recNo) {
    // The number changes and the scroll event is sent only when the fetch succeeds.
    if (DoFetch(recNo)) {
        recNo_ = recNo;
        Notify(DataEvent::DataSetScroll);
    }
}

void DataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    DoSync(false);
    // An out-of-range number, including any number on an empty dataset, is ignored without moving.
    if (recNo < 1 || recNo > DoRecordCount()) return;
    eof_ = bof_ = false;
    MoveTo(recNo);
}

void DataSet::First() {
    CheckBrowseMode();
    DoSync(true);
    // First always sets bof, and sets eof only when there is no record.
    bof_ = true;
    eof_ = DoRecordCount() == 0;
    if (!eof_) MoveTo(1);
}

void DataSet::Last() {
    CheckBrowseMode();
    DoSync(true);
    const int count = DoRecordCount();
    // Last always sets eof, and sets bof only when the dataset is empty.
    eof_ = true;
    bof_ = count == 0;
    if (count > 0) MoveTo(count);
}

void DataSet::Next() {
    CheckBrowseMode();
    DoSync(false);
    if (recNo_ < DoRecordCount()) {
        bof_ = eof_ = false;
        MoveTo(recNo_ + 1);
    } else {
        // At the last record, eof is set without moving or notifying.
        eof_ = true;
    }
}

void DataSet::Prior() {
    CheckBrowseMode();
    DoSync(false);
    if (recNo_ > 1 && DoRecordCount() > 0) {
        bof_ = eof_ = false;
        MoveTo(recNo_ - 1);
    } else {
        // At the first record, bof is set without moving or notifying.
        bof_ = true;
    }
}

bool DataSet::IsEmpty() { return RecordCount() == 0; }

Field& DataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError("List index out of bounds (" + text::IntToStr(index) + ")");
    return *fields_[static_cast<size_t>(index)];
}

Field* DataSet::FindField(const std::string& name) const {
    for (const auto& f : fields_)
        if (SameName(f->FieldName(), name)) return f.get();
    return nullptr;
}

Field& DataSet::FieldByName(const std::string& name) const {
    if (Field* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + name + "' not found");
}

void DataSet::AddField(const std::string& name, FieldType type) {
    // The field's index is its position in fields_, which indexes the edit buffer and DoCell.
    const int index = FieldCount();
    if (type == FieldType::Blob)
        fields_.emplace_back(new BlobField(*this, index, name, type));
    else
        fields_.emplace_back(new Field(*this, index, name, type));
}

void DataSet::SetState(DataSetState state) {
    state_ = state;
    Notify(DataEvent::UpdateState);
}

void DataSet::Edit() {
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    // With no current record there is nothing to edit, so Edit starts an insert.
    if (recNo_ == 0) return Append();
    for (size_t k = 0; k < fields_.size(); ++k) {
        const ValueView v = DoCell(static_cast<int>(k));
        // The bytes are copied out of the view so the edit buffer owns them.
        editRow_[k] = Value{v.kind, v.i, v.r, std::string(v.bytes)};
    }
    modified_.assign(fields_.size(), false);
    SetState(DataSetState::Edit);
}

void DataSet::Append() {
    // A pending edit is settled before the buffer is cleared to nulls.
    CheckBrowseMode();
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    editRow_.assign(fields_.size(), Value{});
    modified_.assign(fields_.size(), false);
    SetState(DataSetState::Insert);
}

void DataSet::Post() {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // A failed write keeps the record in edit or insert mode for correction or Cancel.
    const int recNo = DoPost(state_ == DataSetState::Insert, editRow_, modified_);
    // DoPost returns the record number the posted row now has. recNo_ is 0 while that row is
    // fetched and takes the number only afterwards.
    DoSync(false);
    recNo_ = 0;
    DoFetch(recNo);
    recNo_ = recNo;
    eof_ = bof_ = false;
    state_ = DataSetState::Browse;
    Notify(DataEvent::UpdateState);
    Notify(DataEvent::DataSetChange);
}

bool DataSet::Modified() const {
    const bool editing = state_ == DataSetState::Edit || state_ == DataSetState::Insert;
    return editing && std::find(modified_.begin(), modified_.end(), true) != modified_.end();
}

void DataSet::Cancel() {
    CheckActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // The edit buffer is left as it is; in browse mode fields read the current record, so the
    // edits are no longer seen.
    SetState(DataSetState::Browse);
    Notify(DataEvent::DataSetChange);
}

void DataSet::Delete() {
    CheckActive();
    if (state_ == DataSetState::Insert) return Cancel();
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
    if (recNo_ == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    // The dataset leaves edit mode before the delete, so a pending edit is discarded, not posted.
    state_ = DataSetState::Browse;
    DoDelete();
    DoSync(false);
    const int count = DoRecordCount();
    // The position is kept but clamped to the new count: deleting record 5 of 5 leaves record 4
    // current, and deleting the only record leaves 0 with eof set.
    recNo_ = std::min(recNo_, count);
    eof_ = count == 0;
    if (recNo_ > 0) DoFetch(recNo_);
    Notify(DataEvent::DataSetChange);
}

void DataSet::Refresh() {
    CheckBrowseMode();
    DoRefresh();
    DoSync(true);
    const int count = DoRecordCount();
    // Clamped the same way when the refresh finds fewer records.
    if (recNo_ > count) recNo_ = count;
    if (recNo_ > 0) DoFetch(recNo_);
    Notify(DataEvent::DataSetChange);
}

std::string DataSet::RecordText(int recNo, int field) {
    // Fields throws for a bad index before the active check runs.
    const Field& f = Fields(field);
    CheckActive();
    // The row being edited shows the edit buffer's value. Other rows are read through DoPeek
    // without moving the current record, and out-of-range numbers give an empty string.
    if (state_ == DataSetState::Edit && recNo == recNo_) return f.AsString();
    if (recNo < 1 || recNo > DoRecordCount()) return {};
    return Display(DoPeek(recNo, field), f.DataType());
}

int DataSet::DoPost(bool, const std::vector<Value>&, const std::vector<bool>&) {
    throw EDatabaseError("Cannot modify a read-only dataset");
}

void DataSet::DoDelete() { throw EDatabaseError("Cannot modify a read-only dataset"); }

void DataSet::Notify(DataEvent event) {
    // A listener may switch its source to another dataset; walk a copy.
    const std::vector<DataSource*> sources = sources_;
    for (DataSource* source : sources) source->Send(event);
}

// ---- DataSource

DataSource::~DataSource() {
    // Going away: the dataset forgets this source, and no listener is called any more.
    if (dataSet_) std::erase(dataSet_->sources_, this);
}

void DataSource::SetDataSet(DataSet* dataSet) {
    // Setting the same dataset does nothing. Otherwise the source moves between source lists and
    // its listeners hear DataSetChange, also when it is detached to null.
    if (dataSet == dataSet_) return;
    if (dataSet_) std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    Send(DataEvent::DataSetChange);
}

int DataSource::AddListener(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    // Ids only grow, so no id is reused for a later listener.
    return nextId_++;
}

void DataSource::RemoveListener(int id) {
    // An unknown id removes nothing.
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void DataSource::Send(DataEvent event) {
    // A copy is walked, so a listener may add or remove listeners; one removed during the walk
    // still gets this event.
    const auto listeners = listeners_;
    for (const auto& l : listeners) l.second(event);
}

}  // namespace db
