#include "platform/ui/DataControls.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

#include <array>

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

struct GridImpl : Control::Impl {
    SourceModel* model = nullptr;  // owned by the view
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
                         if (self->OnRowChange) Guard([&] { self->OnRowChange(current.row()); });
                     });
}

DBGrid::~DBGrid() { static_cast<GridImpl&>(*d_).model->source = nullptr; }

void DBGrid::SetSource(GridSource* source) { static_cast<GridImpl&>(*d_).model->Reset(source); }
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
