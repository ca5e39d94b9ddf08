#include "platform/ui/DataControls.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

#include <array>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"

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
};

// The rows of a data source's dataset, read when the dataset opens or changes. Reading walks the
// records and puts the current one back; the moves it makes are not the grid's to follow.
class DataSetRows : public GridSource {
public:
    DataSetRows(db::DataSource& source, std::function<void()> changed, std::function<void()> scrolled)
        : source_(source) {
        listener_ = source_.AddListener([this, changed = std::move(changed), scrolled = std::move(scrolled)](db::DataEvent e) {
            if (reading_) return;
            if (e == db::DataEvent::DataSetChange) {
                Read();
                changed();
            } else if (e == db::DataEvent::DataSetScroll) {
                scrolled();
            }
        });
        Read();
    }
    ~DataSetRows() override { source_.RemoveListener(listener_); }
    DataSetRows(const DataSetRows&) = delete;
    DataSetRows& operator=(const DataSetRows&) = delete;

    int ColumnCount() const override { return static_cast<int>(titles_.size()); }
    std::string ColumnTitle(int column) const override { return titles_[static_cast<size_t>(column)]; }
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    std::string Cell(int row, int column) const override {
        return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }

    // The current record as a grid row; -1 when there is none.
    int CurrentRow() const {
        db::DataSet* ds = source_.GetDataSet();
        return ds && ds->Active() ? ds->RecNo() - 1 : -1;
    }
    void MoveTo(int row) {
        db::DataSet* ds = source_.GetDataSet();
        if (ds && ds->Active() && row >= 0 && ds->RecNo() != row + 1) ds->SetRecNo(row + 1);
    }

private:
    void Read() {
        titles_.clear();
        rows_.clear();
        db::DataSet* ds = source_.GetDataSet();
        if (!ds || !ds->Active()) return;
        for (int f = 0; f < ds->FieldCount(); ++f) titles_.push_back(ds->Fields(f).FieldName());
        // A record being edited is not left by reading; the rows are read once it is posted.
        if (ds->State() != db::DataSetState::Browse) return;
        reading_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{reading_};
        const int keep = ds->RecNo();
        const int count = ds->RecordCount();
        rows_.reserve(static_cast<size_t>(count));
        for (int r = 1; r <= count; ++r) {
            ds->SetRecNo(r);
            std::vector<std::string>& row = rows_.emplace_back();
            for (int f = 0; f < ds->FieldCount(); ++f) {
                const db::Field& field = ds->Fields(f);
                row.push_back(field.DataType() == db::FieldType::Blob ? "(BLOB)" : field.AsString());
            }
        }
        if (keep > 0) ds->SetRecNo(keep);
    }

    db::DataSource& source_;
    int listener_ = 0;
    bool reading_ = false;
    std::vector<std::string> titles_;
    std::vector<std::vector<std::string>> rows_;
};

struct GridImpl : Control::Impl {
    SourceModel* model = nullptr;  // owned by the view
    std::unique_ptr<DataSetRows> rows;
    bool following = false;  // the grid is moving to the current record
};

QTableView* ViewOf(const Control::Impl& d) { return static_cast<QTableView*>(d.widget.data()); }

std::unique_ptr<Control::Impl> MakeGrid(WinControl& parent) {
    auto d = std::make_unique<GridImpl>();
    auto* view = new QTableView(detail::ClientOf(parent));
    d->model = new SourceModel;
    d->model->setParent(view);
    view->setModel(d->model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [self](const QModelIndex& current) {
                         auto& d = static_cast<GridImpl&>(*self->d_);
                         if (d.rows && !d.following) Guard([&] { d.rows->MoveTo(current.row()); });
                         if (self->OnRowChange) Guard([&] { self->OnRowChange(current.row()); });
                     });
}

DBGrid::~DBGrid() {
    auto& d = static_cast<GridImpl&>(*d_);
    d.model->source = nullptr;
    d.rows.reset();
}

void DBGrid::SetSource(GridSource* source) {
    auto& d = static_cast<GridImpl&>(*d_);
    d.model->Reset(source);
    d.rows.reset();
}

void DBGrid::SetDataSource(db::DataSource* source) {
    auto& d = static_cast<GridImpl&>(*d_);
    d.model->Reset(nullptr);
    d.rows.reset();
    if (!source) return;
    auto follow = [&d] {
        d.following = true;
        QTableView* view = ViewOf(d);
        const int row = d.rows->CurrentRow();
        if (row < 0) view->setCurrentIndex({});
        else view->setCurrentIndex(view->model()->index(row, std::max(0, view->currentIndex().column())));
        d.following = false;
    };
    d.rows = std::make_unique<DataSetRows>(
        *source,
        [&d, follow] {
            d.model->Reset(d.rows.get());
            follow();
        },
        follow);
    d.model->Reset(d.rows.get());
    follow();
}
void DBGrid::Refresh() {
    auto& d = static_cast<GridImpl&>(*d_);
    d.model->Reset(d.model->source);
}

int DBGrid::Row() const { return ViewOf(*d_)->currentIndex().row(); }

void DBGrid::SetRow(int row) {
    QTableView* view = ViewOf(*d_);
    view->setCurrentIndex(view->model()->index(row, std::max(0, view->currentIndex().column())));
}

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
    static const char* const glyphs[] = {"|<", "<", ">", ">|", "+", "-", "^", "v", "x", "@"};
    for (size_t i = 0; i < d->buttons.size(); ++i) {
        d->buttons[i] = new QToolButton(bar);
        d->buttons[i]->setText(QString::fromLatin1(glyphs[i]));
        d->buttons[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
            if (self->OnNavigate) Guard([&] { self->OnNavigate(button); });
        });
    }
}

void DBNavigator::SetButtonEnabled(Button button, bool enabled) {
    static_cast<NavigatorImpl&>(*d_).buttons[static_cast<size_t>(button)]->setEnabled(enabled);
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

void DBImage::ShowField() {
    const db::DataSet* data = source_ ? source_->GetDataSet() : nullptr;
    const db::Field* field = data && data->Active() && data->RecNo() > 0 ? data->FindField(field_) : nullptr;
    if (field) SetPicture(field->AsBytes());
    else ClearPicture();
}

}  // namespace ui
