#include "platform/ui/DataControls.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QIcon>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Internal.h"
#include "platform/ui/ItemViews.h"
#include "platform/ui/Pictures.h"

namespace ui {

namespace {

class SourceModel : public QAbstractTableModel {
public:
    GridSource* source = nullptr;

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !source ? 0 : source->RowCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() || !source ? 0 : source->ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!source || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return detail::Q(source->Cell(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!source || role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return detail::Q(source->ColumnTitle(section));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (source && source->CanEdit()) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!source || role != Qt::EditRole || !source->CanEdit()) return false;
        bool ok = Guard([&] { source->SetCell(index.row(), index.column(), detail::S(value.toString())); });
        if (ok) emit dataChanged(index, index);
        return ok;
    }
    void Reset(GridSource* s) {
        beginResetModel();
        source = s;
        endResetModel();
    }
    // Every cell may show another value; rows and columns stay.
    void Update() {
        const int rows = rowCount({}), columns = columnCount({});
        if (rows > 0 && columns > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    }
};

// Asks before a record is deleted; true when the user confirms.
bool ConfirmDelete() {
    return MessageBox(nullptr, "Удалить запись?", "Подтверждение", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// The records of a data source's dataset as grid rows, row n showing record n + 1, read as the grid
// asks for them without moving the current record. The records of a dataset that can be modified (a
// table) are edited in the grid: an edit puts the record into edit mode, and the record is written
// when the grid leaves its row or the record is posted. A record being inserted shows before the
// record that was current, or as the last row when the grid appended it; once posted it stands where
// the table keeps it.
class DataSetRows : public GridSource {
public:
    // changed(reshaped): the rows changed; reshaped when rows or columns came or went, or the dataset
    // was opened, closed, replaced or read anew. follow(): another record became current.
    DataSetRows(db::DataSource& source, std::function<void(bool reshaped)> changed, std::function<void()> follow)
        : source_(source), changed_(std::move(changed)), follow_(std::move(follow)) {
        listener_ = source_.AddListener([this](db::DataEvent e) { DataChanged(e); });
        Count();
    }
    ~DataSetRows() override { source_.RemoveListener(listener_); }
    DataSetRows(const DataSetRows&) = delete;
    DataSetRows& operator=(const DataSetRows&) = delete;

    int ColumnCount() const override {
        const db::DataSet* ds = Open();
        return ds ? ds->FieldCount() : 0;
    }
    std::string ColumnTitle(int column) const override {
        const db::DataSet* ds = Open();
        return ds ? ds->Fields(column).FieldName() : std::string();
    }
    int RowCount() const override { return rows_; }
    std::string Cell(int row, int column) const override {
        db::DataSet* ds = Open();
        if (!ds || row >= rows_) return {};
        const db::Field& field = ds->Fields(column);
        std::string text = Inserted(*ds, row) ? field.AsString() : ds->RecordText(RecordOf(row), column);
        // A grid shows no bytes of a binary field, only whether it holds any.
        if (field.DataType() == db::FieldType::Blob) return text.empty() ? "(Graphic)" : "(GRAPHIC)";
        return text;
    }
    bool CanEdit() const override {
        const db::DataSet* ds = Open();
        return ds && ds->CanModify();
    }
    void SetCell(int row, int column, const std::string& text) override {
        db::DataSet* ds = Open();
        if (!ds) return;
        db::Field& field = ds->Fields(column);
        if (field.DataType() == db::FieldType::Blob) return;
        // The grid repaints the cell when the edit ends; only a record written on the way reshapes it.
        const QScopedValueRollback setting(settingCell_, true);
        if (!Inserted(*ds, row) && ds->RecNo() != RecordOf(row)) ds->SetRecNo(RecordOf(row));
        ds->Edit();
        field.SetAsString(text);
    }

    // The current record as a grid row; -1 when there is none.
    int CurrentRow() const {
        const db::DataSet* ds = Open();
        if (!ds) return -1;
        return ds->State() == db::DataSetState::Insert ? insertAt_ : ds->RecNo() - 1;
    }
    // Leaving a record being edited or inserted writes it, as moving the dataset does.
    void MoveTo(int row) {
        db::DataSet* ds = Open();
        if (!ds || row < 0 || Inserted(*ds, row) || ds->RecNo() == RecordOf(row)) return;
        ds->SetRecNo(RecordOf(row));
    }
    // The open dataset when its records can be changed.
    db::DataSet* Modifiable() const {
        db::DataSet* ds = Open();
        return ds && ds->CanModify() ? ds : nullptr;
    }
    // A new record after the last one.
    void Append(db::DataSet& ds) {
        const QScopedValueRollback appending(appending_, true);
        ds.Append();
    }

private:
    db::DataSet* Open() const {
        db::DataSet* ds = source_.GetDataSet();
        return ds && ds->Active() ? ds : nullptr;
    }
    bool Inserted(const db::DataSet& ds, int row) const {
        return ds.State() == db::DataSetState::Insert && row == insertAt_;
    }
    // The record that a grid row shows; the rows after a record being inserted show the one before.
    int RecordOf(int row) const { return insertAt_ >= 0 && row > insertAt_ ? row : row + 1; }
    void Count() {
        db::DataSet* ds = Open();
        const bool inserting = ds && ds->State() == db::DataSetState::Insert;
        rows_ = ds ? ds->RecordCount() + (inserting ? 1 : 0) : 0;
        if (!inserting) {
            insertAt_ = -1;
            lastRecNo_ = ds ? ds->RecNo() : 0;
        } else if (insertAt_ < 0) {
            insertAt_ = appending_ ? rows_ - 1 : std::max(lastRecNo_ - 1, 0);
        }
    }
    void DataChanged(db::DataEvent e) {
        if (e == db::DataEvent::DataSetScroll) {
            if (const db::DataSet* ds = Open(); ds && ds->State() != db::DataSetState::Insert) lastRecNo_ = ds->RecNo();
            return follow_();
        }
        if (settingCell_ && e != db::DataEvent::DataSetChange) return;
        const int rows = rows_, columns = columns_;
        Count();
        columns_ = ColumnCount();
        changed_(e == db::DataEvent::DataSetChange || rows != rows_ || columns != columns_);
    }

    db::DataSource& source_;
    std::function<void(bool)> changed_;
    std::function<void()> follow_;
    int listener_ = 0;
    int rows_ = 0;     // as the grid was last told
    int columns_ = 0;
    bool settingCell_ = false;
    int insertAt_ = -1;   // the row of the record being inserted
    int lastRecNo_ = 0;   // the current record before an insert began
    bool appending_ = false;
};

// Tab goes from cell to cell, as in the system's grids, and the current cell is the highlighted one;
// Ctrl+Tab and Ctrl+Shift+Tab go on to the next or previous control.
class GridView : public detail::FramedWhenEmpty<QTableView> {
public:
    using FramedWhenEmpty::FramedWhenEmpty;

protected:
    void focusInEvent(QFocusEvent* event) override {
        FramedWhenEmpty::focusInEvent(event);
        // The view makes its first cell current on the way in without highlighting it.
        const QModelIndex current = currentIndex();
        if (current.isValid() && !selectionModel()->isSelected(current))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    }

    // An open cell leaves Ctrl+Delete to the grid, as the class library's cell editor does.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        const bool opened = FramedWhenEmpty::edit(index, trigger, event);
        if (QWidget* editor = opened ? indexWidget(index) : nullptr) editor->installEventFilter(this);
        return opened;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && onRecordKey && watched != this) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (key.key() == Qt::Key_Delete && key.modifiers() == Qt::ControlModifier && onRecordKey(key)) return true;
        }
        return FramedWhenEmpty::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // The view would take Ctrl+Tab for a move to the next cell; the form moves the focus on.
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && (event->modifiers() & Qt::ControlModifier)) event->ignore();
        else if (!onRecordKey || !onRecordKey(*event)) FramedWhenEmpty::keyPressEvent(event);
    }

public:
    // A key that acts on the records; true when it did.
    std::function<bool(const QKeyEvent&)> onRecordKey;

    // The cell being edited keeps what was typed in it before the records change.
    void CommitEdit() {
        if (state() != EditingState) return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

struct GridImpl : Control::Impl {
    SourceModel* model = nullptr;  // owned by the view
    std::unique_ptr<DataSetRows> rows;
    bool following = false;  // the grid is moving to the current record
    int headerRows = 0;      // the most rows the view's row header has held
    // The column of the current cell, kept while the rows are read anew: the grid moves from row to
    // row in its column.
    int column = 0;
};

QTableView* ViewOf(const Control::Impl& d) { return static_cast<QTableView*>(d.widget.data()); }

// Shows the source's rows anew. The row header keeps an entry for every row it has held, 8 bytes
// each, and its list never gives back what it grew to: after a table of ten million rows it would
// hold 80 MB while the grid is empty. A header made anew, set up as the old one, holds only the rows
// there are; one is made once the rows fall below half of the most it held, so a few removed rows
// cost no new one.
void ResetRows(GridImpl& d, GridSource* source) {
    d.model->Reset(source);
    const int rows = d.model->rowCount({});
    if (rows >= d.headerRows / 2) {
        d.headerRows = std::max(d.headerRows, rows);
        return;
    }
    QTableView* view = ViewOf(d);
    const QHeaderView* old = view->verticalHeader();
    auto* header = new QHeaderView(Qt::Vertical);
    header->setSectionsClickable(old->sectionsClickable());
    header->setHighlightSections(old->highlightSections());
    header->setDefaultSectionSize(old->defaultSectionSize());
    // A widget given a parent that is already on screen stays hidden until shown.
    const bool shown = old->isVisible();
    view->setVerticalHeader(header);
    if (shown) header->show();
    d.headerRows = rows;
}

// The cell of the row in the grid's column; invalid for a row that is not there.
QModelIndex CellOf(const GridImpl& d, int row) {
    const QAbstractItemModel* model = ViewOf(d)->model();
    return model->index(row, std::clamp(d.column, 0, std::max(0, model->columnCount() - 1)));
}

// The class library's grid keys over rows that can be changed: Insert inserts a record before the
// current one, Down on the last row appends one, Ctrl+Delete deletes the current record once the user
// confirms, Escape cancels the current record's edit or insert. Empty for every other key.
std::function<void()> RecordKeyAction(GridImpl& d, const QKeyEvent& event) {
    db::DataSet* ds = d.rows ? d.rows->Modifiable() : nullptr;
    if (!ds) return {};
    auto* view = static_cast<GridView*>(ViewOf(d));
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool editing = ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert;
    switch (event.key()) {
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier) return {};
        return [view, ds] {
            view->CommitEdit();
            ds->Insert();
        };
    case Qt::Key_Down:
        if (modifiers != Qt::NoModifier || view->currentIndex().row() != view->model()->rowCount() - 1) return {};
        return [view, ds, &d] {
            view->CommitEdit();
            // An untouched new record stays the one last row.
            if (ds->State() == db::DataSetState::Insert && !ds->Modified()) return;
            d.rows->Append(*ds);
        };
    case Qt::Key_Delete:
        if (modifiers != Qt::ControlModifier || d.rows->CurrentRow() < 0) return {};
        return [ds] {
            if (ConfirmDelete()) ds->Delete();
        };
    case Qt::Key_Escape:
        if (!editing) return {};
        return [ds] { ds->Cancel(); };
    default: return {};
    }
}

std::unique_ptr<Control::Impl> MakeGrid(WinControl& parent) {
    auto d = std::make_unique<GridImpl>();
    auto* view = new GridView(detail::ClientOf(parent));
    d->model = new SourceModel;
    d->model->setParent(view);
    view->setModel(d->model);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setDefaultSectionSize(18);
    d->widget = view;
    d->mouseTarget = view->viewport();
    d->colorRole = QPalette::Base;
    return d;
}

}  // namespace

DBGrid::DBGrid(WinControl& parent) : Control(&parent, MakeGrid(parent)) {
    DBGrid* self = this;
    QTableView* view = ViewOf(*d_);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view, [self](const QModelIndex& current) {
        if (current.isValid()) static_cast<GridImpl&>(*self->d_).column = current.column();
    });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [self](const QModelIndex& current) {
                         auto& d = static_cast<GridImpl&>(*self->d_);
                         if (d.rows && !d.following) Guard([&] { d.rows->MoveTo(current.row()); });
                         if (self->OnRowChange) Guard([&] { self->OnRowChange(current.row()); });
                     });
    static_cast<GridView*>(view)->onRecordKey = [self](const QKeyEvent& event) {
        const std::function<void()> act = RecordKeyAction(static_cast<GridImpl&>(*self->d_), event);
        if (act) Guard(act);
        return static_cast<bool>(act);
    };
}

DBGrid::~DBGrid() {
    auto& d = static_cast<GridImpl&>(*d_);
    d.model->source = nullptr;
    d.rows.reset();
}

void DBGrid::SetSource(GridSource* source) {
    auto& d = static_cast<GridImpl&>(*d_);
    ResetRows(d, source);
    d.rows.reset();
}

void DBGrid::SetDataSource(db::DataSource* source) {
    auto& d = static_cast<GridImpl&>(*d_);
    ResetRows(d, nullptr);
    d.rows.reset();
    if (!source) return;
    auto follow = [&d] {
        const int row = d.rows->CurrentRow();
        QTableView* view = ViewOf(d);
        if (row == view->currentIndex().row()) return;
        d.following = true;
        if (row < 0) view->setCurrentIndex({});
        else view->setCurrentIndex(CellOf(d, row));
        d.following = false;
    };
    auto reshape = [&d, follow] {
        d.following = true;
        ResetRows(d, d.rows.get());
        // As wide as the field texts, which the class library's grid gives room for.
        ViewOf(d)->resizeColumnsToContents();
        d.following = false;
        follow();
    };
    d.rows = std::make_unique<DataSetRows>(
        *source,
        [&d, reshape, follow](bool reshaped) {
            if (reshaped) return reshape();
            d.model->Update();
            follow();
        },
        follow);
    reshape();
}

void DBGrid::Refresh() {
    auto& d = static_cast<GridImpl&>(*d_);
    ResetRows(d, d.model->source);
}

int DBGrid::Row() const { return ViewOf(*d_)->currentIndex().row(); }

void DBGrid::SetRow(int row) { ViewOf(*d_)->setCurrentIndex(CellOf(static_cast<GridImpl&>(*d_), row)); }

namespace {

struct NavigatorImpl : Control::Impl {
    std::array<QToolButton*, 10> buttons{};
};

std::unique_ptr<Control::Impl> MakeNavigator(WinControl& parent) {
    auto d = std::make_unique<NavigatorImpl>();
    auto* bar = new QWidget(detail::ClientOf(parent));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    struct Face {
        std::string_view picture;
        const char* hint;
    };
    static const Face faces[] = {
        {pictures::NavFirst, "Первая запись"},       {pictures::NavPrior, "Предыдущая запись"},
        {pictures::NavNext, "Следующая запись"},     {pictures::NavLast, "Последняя запись"},
        {pictures::NavInsert, "Вставить запись"},    {pictures::NavDelete, "Удалить запись"},
        {pictures::NavEdit, "Изменить запись"},      {pictures::NavPost, "Сохранить изменения"},
        {pictures::NavCancel, "Отменить изменения"}, {pictures::NavRefresh, "Обновить данные"},
    };
    for (size_t i = 0; i < d->buttons.size(); ++i) {
        d->buttons[i] = new QToolButton(bar);
        d->buttons[i]->setIcon(QIcon(detail::PixmapFrom(faces[i].picture, true)));
        d->buttons[i]->setToolTip(detail::Q(faces[i].hint));
        d->buttons[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Pressed with the mouse only, as the system's navigator: Tab passes them by.
        d->buttons[i]->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(d->buttons[i]);
    }
    d->widget = bar;
    d->mouseClick = false;
    return d;
}

}  // namespace

DBNavigator::DBNavigator(WinControl& parent) : Control(&parent, MakeNavigator(parent)) {
    auto& d = static_cast<NavigatorImpl&>(*d_);
    DBNavigator* self = this;
    for (size_t i = 0; i < d.buttons.size(); ++i) {
        const auto button = static_cast<Button>(i);
        QObject::connect(d.buttons[i], &QToolButton::clicked, d.buttons[i], [self, button] {
            Guard([&] {
                self->Act(button);
                if (self->OnNavigate) self->OnNavigate(button);
            });
        });
    }
}

DBNavigator::~DBNavigator() {
    if (source_) source_->RemoveListener(listener_);
}

void DBNavigator::SetDataSource(db::DataSource* source) {
    if (source == source_) return;
    if (source_) source_->RemoveListener(listener_);
    source_ = source;
    if (source_) listener_ = source_->AddListener([this](db::DataEvent) { UpdateButtons(); });
    UpdateButtons();
}

void DBNavigator::SetButtonEnabled(Button button, bool enabled) {
    static_cast<NavigatorImpl&>(*d_).buttons[static_cast<size_t>(button)]->setEnabled(enabled);
}

void DBNavigator::UpdateButtons() {
    db::DataSet* ds = source_ ? source_->GetDataSet() : nullptr;
    if (ds && !ds->Active()) ds = nullptr;
    const bool editing =
        ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
    const bool canModify = ds && ds->CanModify();
    const bool up = ds && !ds->Bof();
    const bool down = ds && !ds->Eof();
    SetButtonEnabled(Button::First, up);
    SetButtonEnabled(Button::Prior, up);
    SetButtonEnabled(Button::Next, down);
    SetButtonEnabled(Button::Last, down);
    SetButtonEnabled(Button::Insert, canModify);
    SetButtonEnabled(Button::Delete, canModify && !(ds->Bof() && ds->Eof()));
    SetButtonEnabled(Button::Edit, canModify && !editing);
    SetButtonEnabled(Button::Post, canModify && editing);
    SetButtonEnabled(Button::Cancel, canModify && editing);
    SetButtonEnabled(Button::Refresh, ds != nullptr);
}

void DBNavigator::Act(Button button) {
    db::DataSet* ds = source_ ? source_->GetDataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    switch (button) {
        case Button::First: ds->First(); break;
        case Button::Prior: ds->Prior(); break;
        case Button::Next: ds->Next(); break;
        case Button::Last: ds->Last(); break;
        case Button::Insert: ds->Insert(); break;
        case Button::Delete:
            if (ConfirmDelete()) ds->Delete();
            break;
        case Button::Edit: ds->Edit(); break;
        case Button::Post: ds->Post(); break;
        case Button::Cancel: ds->Cancel(); break;
        case Button::Refresh: ds->Refresh(); break;
    }
    // A move that changes nothing sends no event, yet may reach the first or the last record.
    UpdateButtons();
}

DBImage::DBImage(WinControl& parent) : Image(parent) {}

DBImage::~DBImage() { SetDataSource(nullptr); }

void DBImage::SetDataSource(db::DataSource* source) {
    if (source == source_) return;
    if (source_) source_->RemoveListener(listener_);
    source_ = source;
    if (source_)
        listener_ = source_->AddListener([this](db::DataEvent event) {
            if (event != db::DataEvent::UpdateState) ShowField();
        });
    ShowField();
}

void DBImage::SetDataField(const std::string& field) {
    field_ = field;
    ShowField();
}

void DBImage::SetAutoDisplay(bool autoDisplay) {
    autoDisplay_ = autoDisplay;
    ShowField();
}

void DBImage::ShowField() {
    const db::DataSet* data = source_ && autoDisplay_ ? source_->GetDataSet() : nullptr;
    const db::Field* field = data && data->Active() && data->RecNo() > 0 ? data->FindField(field_) : nullptr;
    if (!field || !SetPicture(field->AsBytes())) ClearPicture();
}

}  // namespace ui
