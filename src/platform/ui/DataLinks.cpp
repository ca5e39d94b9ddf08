/*
 * Links that tie a data source's dataset to a grid, a navigator and a picture control from outside
 * them. SourceLink keeps the source, registers one listener and passes each event to DataChanged,
 * sending a DataSetChange itself whenever the source is replaced. GridLink is the grid's
 * GridSource: it counts rows, reads cells by record number and keeps the grid's row and the
 * current record in step both ways, with syncing_ stopping its own grid moves from moving the
 * dataset. NavigatorLink enables buttons from the dataset's state and runs their actions;
 * ImageLink shows a field's bytes as a picture.
 */
#include "platform/ui/DataLinks.h"

#include "platform/ui/Dialogs.h"

namespace ui {

// ---- SourceLink

SourceLink::~SourceLink() {
    if (source_) source_->RemoveListener(listener_);
}

void SourceLink::SetDataSource(db::DataSource* source) {
    // A repeated source returns here, so its listener is never registered twice.
    if (source == source_) return;
    if (source_) source_->RemoveListener(listener_);
    source_ = source;
    if (source_) listener_ = source_->AddListener([this](db::DataEvent event) { DataChanged(event); });
    // Sent for a null source too, so the link clears what it showed.
    DataChanged(db::DataEvent::DataSetChange);
}

db::DataSet* SourceLink::ActiveDataSet() const {
    // Null without a source, without a dataset or while it is closed; every link reads the dataset
    // through this.
    db::DataSet* dataSet = source_ ? source_->GetDataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

// ---- GridLink

GridLink::GridLink(DBGrid& grid, db::DataSource* source) : grid_(grid) {
    // The grid keeps pointers to this link as its source and callback; the destructor clears both
    // before the link goes.
    grid_.OnRowChange = [this](int row) { RowChanged(row); };
    grid_.SetSource(this);
    SetDataSource(source);
}

GridLink::~GridLink() {
    grid_.OnRowChange = nullptr;
    grid_.SetSource(nullptr);
}

int GridLink::ColumnCount() const {
    const db::DataSet* dataSet = ActiveDataSet();
    return dataSet ? dataSet->FieldCount() : 0;
}

std::string GridLink::ColumnTitle(int column) const {
    const db::DataSet* dataSet = ActiveDataSet();
    return dataSet ? dataSet->Fields(column).FieldName() : std::string();
}

std::string GridLink::Cell(int row, int column) const {
    db::DataSet* dataSet = ActiveDataSet();
    if (!dataSet || row >= rows_) return {};
    const db::Field& field = dataSet->Fields(column);
    // A record being inserted is the extra last row, read from the field rather than RecordText;
    // rows show 1-based records, so row 0 is record 1.
    const bool inserted = dataSet->State() == db::DataSetState::Insert && row == rows_ - 1;
    std::string text = inserted ? field.AsString() : dataSet->RecordText(row + 1, column);
    // A grid shows no bytes of a binary field, only whether it holds any.
    if (field.DataType() == db::FieldType::Blob) return text.empty() ? "(Graphic)" : "(GRAPHIC)";
    return text;
}

bool GridLink::CanEdit() const {
    const db::DataSet* dataSet = ActiveDataSet();
    return dataSet && dataSet->CanModify();
}

void GridLink::SetCell(int row, int column, const std::string& text) {
    db::DataSet* dataSet = ActiveDataSet();
    if (!dataSet) return;
    db::Field& field = dataSet->Fields(column);
    if (field.DataType() == db::FieldType::Blob) return;
    // The grid is told about the edit when it ends; only a record written on the way changes its rows.
    settingCell_ = true;
    // The flag is cleared on both paths, so a throwing SetRecNo, Edit or SetAsString cannot leave
    // the link ignoring later events.
    try {
        const bool inserted = dataSet->State() == db::DataSetState::Insert && row == rows_ - 1;
        // Moving first makes the edit land on this row's record.
        if (!inserted && dataSet->RecNo() != row + 1) dataSet->SetRecNo(row + 1);
        dataSet->Edit();
        field.SetAsString(text);
    } catch (...) {
        settingCell_ = false;
        throw;
    }
    settingCell_ = false;
}

void GridLink::DataChanged(db::DataEvent event) {
    if (event == db::DataEvent::DataSetScroll) return ShowCurrentRow();
    // While a cell is set, only DataSetChange gets through.
    if (settingCell_ && event != db::DataEvent::DataSetChange) return;
    Reload();
}

void GridLink::Reload() {
    db::DataSet* dataSet = ActiveDataSet();
    rows_ = 0;
    // One row more while inserting: 10 records in Insert state give 11 rows, the new one last.
    if (dataSet) rows_ = dataSet->RecordCount() + (dataSet->State() == db::DataSetState::Insert ? 1 : 0);
    // Resetting the grid's rows may change its current row; syncing_ keeps RowChanged from moving
    // the dataset then.
    syncing_ = true;
    grid_.Refresh();
    syncing_ = false;
    ShowCurrentRow();
}

void GridLink::ShowCurrentRow() {
    db::DataSet* dataSet = ActiveDataSet();
    if (!dataSet) return;
    // A RecNo of 0 gives -1, which leaves the grid's row as it is.
    const int row = dataSet->State() == db::DataSetState::Insert ? rows_ - 1 : dataSet->RecNo() - 1;
    if (row < 0 || row == grid_.Row()) return;
    syncing_ = true;
    grid_.SetRow(row);
    syncing_ = false;
}

void GridLink::RowChanged(int row) {
    db::DataSet* dataSet = ActiveDataSet();
    // Skips moves the link made itself and the -1 of a cleared current index.
    if (syncing_ || !dataSet || row < 0) return;
    // The inserted record's row has no record number to move to.
    if (dataSet->State() == db::DataSetState::Insert && row == rows_ - 1) return;
    // Leaving a record being edited or inserted writes it, as moving the dataset does.
    if (dataSet->RecNo() != row + 1) dataSet->SetRecNo(row + 1);
}

// ---- NavigatorLink

NavigatorLink::NavigatorLink(DBNavigator& navigator, db::DataSource* source) : navigator_(navigator) {
    navigator_.OnNavigate = [this](DBNavigator::Button button) { Navigate(button); };
    SetDataSource(source);
}

NavigatorLink::~NavigatorLink() { navigator_.OnNavigate = nullptr; }

void NavigatorLink::DataChanged(db::DataEvent) { UpdateButtons(); }

void NavigatorLink::UpdateButtons() {
    using B = DBNavigator::Button;
    db::DataSet* dataSet = ActiveDataSet();
    const bool editing = dataSet && (dataSet->State() == db::DataSetState::Edit ||
                                     dataSet->State() == db::DataSetState::Insert);
    const bool canModify = dataSet && dataSet->CanModify();
    const bool up = dataSet && !dataSet->Bof();
    const bool down = dataSet && !dataSet->Eof();
    navigator_.SetButtonEnabled(B::First, up);
    navigator_.SetButtonEnabled(B::Prior, up);
    navigator_.SetButtonEnabled(B::Next, down);
    navigator_.SetButtonEnabled(B::Last, down);
    navigator_.SetButtonEnabled(B::Insert, canModify);
    // canModify is false for a null dataset, so the dereference runs only with one; Bof and Eof
    // both set means no record to delete.
    navigator_.SetButtonEnabled(B::Delete, canModify && !(dataSet->Bof() && dataSet->Eof()));
    navigator_.SetButtonEnabled(B::Edit, canModify && !editing);
    navigator_.SetButtonEnabled(B::Post, canModify && editing);
    navigator_.SetButtonEnabled(B::Cancel, canModify && editing);
    navigator_.SetButtonEnabled(B::Refresh, dataSet != nullptr);
}

void NavigatorLink::Navigate(DBNavigator::Button button) {
    db::DataSet* dataSet = ActiveDataSet();
    if (!dataSet) return;
    switch (button) {
        case DBNavigator::Button::First: dataSet->First(); break;
        case DBNavigator::Button::Prior: dataSet->Prior(); break;
        case DBNavigator::Button::Next: dataSet->Next(); break;
        case DBNavigator::Button::Last: dataSet->Last(); break;
        case DBNavigator::Button::Insert: dataSet->Insert(); break;
        case DBNavigator::Button::Delete:
            if (MessageBox(nullptr, "Удалить запись?", "Подтверждение", MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                dataSet->Delete();
            break;
        case DBNavigator::Button::Edit: dataSet->Edit(); break;
        case DBNavigator::Button::Post: dataSet->Post(); break;
        case DBNavigator::Button::Cancel: dataSet->Cancel(); break;
        case DBNavigator::Button::Refresh: dataSet->Refresh(); break;
    }
    // Moves that change nothing send no event, yet may reach the first or the last record.
    UpdateButtons();
}

// ---- ImageLink

ImageLink::ImageLink(DBImage& image) : image_(image) { image_.ClearPicture(); }

ImageLink::~ImageLink() = default;

void ImageLink::SetDataField(const std::string& field) {
    field_ = field;
    LoadPicture();
}

void ImageLink::SetAutoDisplay(bool autoDisplay) {
    autoDisplay_ = autoDisplay;
    LoadPicture();
}

void ImageLink::DataChanged(db::DataEvent) { LoadPicture(); }

void ImageLink::LoadPicture() {
    db::DataSet* dataSet = ActiveDataSet();
    // With AutoDisplay off or no such field the control is cleared, as it is when SetPicture
    // rejects the bytes.
    const db::Field* field = dataSet && autoDisplay_ ? dataSet->FindField(field_) : nullptr;
    if (!field || !image_.SetPicture(field->AsBytes())) image_.ClearPicture();
}

}  // namespace ui
