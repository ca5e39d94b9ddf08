/*
 * Wraps a QListWidget as a list view whose ListItem wrappers sit in items_ in the same order as
 * the widget's rows, so one index names the same entry in both. Selection changes from the
 * widget's selection model become OnSelectItem calls, deselections first, followed by one
 * OnChange. Changes the user makes fire at once and guarded. Changes from SetItemIndex are
 * gathered while fromCode is set and fired once the widget has settled. Clear, Delete and the
 * destructor set muted so that removing entries fires nothing.
 */
#include "platform/ui/ListView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/ui/Application.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Internal.h"
#include "platform/ui/ItemViews.h"
#include "platform/ui/TestHooks.h"

namespace ui {

struct ListItem::Impl {
    ListView* view = nullptr;
    QListWidgetItem* item = nullptr;
    int imageIndex = -1;
    int stateIndex = -1;
};

namespace {

struct ListImpl : Control::Impl {
    ImageList* images = nullptr;
    bool readOnly = true;
    bool muted = false;  // entries being deleted
    // Set only inside SetItemIndex; selection changes then go to pending instead of firing.
    bool fromCode = false;
    std::vector<std::pair<int, bool>> pending;  // (row, selected) of a change made by the code
};

QListWidget* WidgetOf(const Control::Impl& d) { return static_cast<QListWidget*>(d.widget.data()); }

std::unique_ptr<Control::Impl> MakeList(WinControl& parent) {
    auto d = std::make_unique<ListImpl>();
    auto* list = new detail::FramedWhenEmpty<QListWidget>(detail::ClientOf(parent));
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::TopToBottom);
    // Entries run down a column and wrap into a new column to the right when the height runs out.
    list->setWrapping(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->widget = list;
    d->mouseTarget = list->viewport();
    d->colorRole = QPalette::Base;
    return d;
}

// Runs OnSelectItem for each change whose row is still in range, then OnChange once, even when
// every change was skipped. The user's path passes guarded true; SetItemIndex passes false, so its
// handlers run directly inside that call.
void Fire(ListView& view, const std::vector<std::pair<int, bool>>& changes, bool guarded) {
    for (const auto& [row, selected] : changes) {
        if (row < 0 || row >= view.Count() || !view.OnSelectItem) continue;
        ListItem& item = view.Item(row);
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const bool isSelected = selected;
        if (guarded) Guard([&] { view.OnSelectItem(item, isSelected); });
        else view.OnSelectItem(item, isSelected);
    }
    if (!view.OnChange) return;
    if (guarded) Guard(view.OnChange);
    else view.OnChange();
}

}  // namespace

ListItem::ListItem(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
ListItem::~ListItem() = default;

std::string ListItem::Caption() const { return detail::S(d_->item->text()); }
void ListItem::SetCaption(const std::string& caption) { d_->item->setText(detail::Q(caption)); }
int ListItem::ImageIndex() const { return d_->imageIndex; }

void ListItem::SetImageIndex(int index) {
    d_->imageIndex = index;
    // An index outside the image list, such as -1, or 5 with three images, gives a null pixmap and
    // so no icon.
    auto& list = static_cast<ListImpl&>(d_->view->impl());
    const QPixmap pixmap = list.images ? detail::PixmapOf(*list.images, index) : QPixmap();
    d_->item->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
}

int ListItem::StateIndex() const { return d_->stateIndex; }
void ListItem::SetStateIndex(int index) { d_->stateIndex = index; }
int ListItem::Index() const { return d_->item->listWidget()->row(d_->item); }
bool ListItem::Selected() const { return d_->item->isSelected(); }

// Goes through SetItemIndex so the handlers fire; deselecting an entry that is not the selected
// one changes nothing.
void ListItem::SetSelected(bool selected) {
    if (selected) d_->view->SetItemIndex(Index());
    else if (Selected()) d_->view->SetItemIndex(-1);
}

void ListItem::SetFocused(bool focused) {
    QListWidget* list = d_->item->listWidget();
    // NoUpdate moves the current entry without touching the selection; false does nothing.
    if (focused) list->setCurrentItem(d_->item, QItemSelectionModel::NoUpdate);
}

void ListItem::EditCaption() { d_->item->listWidget()->editItem(d_->item); }

ListView::ListView(WinControl& parent) : Control(&parent, MakeList(parent)) {
    ListView* self = this;
    QListWidget* list = WidgetOf(*d_);
    // The widget is the connection's context, so the lambda stops running once the widget is
    // destroyed.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                     [self](const QItemSelection& selected, const QItemSelection& deselected) {
                         auto& d = static_cast<ListImpl&>(self->impl());
                         // Muted while rows and items_ can disagree.
                         if (d.muted) return;
                         std::vector<std::pair<int, bool>> changes;
                         for (const QModelIndex& index : deselected.indexes()) changes.emplace_back(index.row(), false);
                         for (const QModelIndex& index : selected.indexes()) changes.emplace_back(index.row(), true);
                         if (d.fromCode) d.pending.insert(d.pending.end(), changes.begin(), changes.end());
                         else Fire(*self, changes, true);
                     });
}

ListView::~ListView() {
    // Muted so that tearing down the items fires no handlers on a view being destroyed.
    static_cast<ListImpl&>(*d_).muted = true;
    items_.clear();
}

ListItem& ListView::Add() {
    auto& d = static_cast<ListImpl&>(*d_);
    auto impl = std::make_unique<ListItem::Impl>();
    impl->view = this;
    // The widget appends the row and items_ is appended alongside, keeping indices equal.
    impl->item = new QListWidgetItem(WidgetOf(d));
    if (!d.readOnly) impl->item->setFlags(impl->item->flags() | Qt::ItemIsEditable);
    items_.push_back(std::unique_ptr<ListItem>(new ListItem(std::move(impl))));
    return *items_.back();
}

void ListView::Clear() {
    auto& d = static_cast<ListImpl&>(*d_);
    d.muted = true;
    WidgetOf(d)->clear();
    items_.clear();
    d.muted = false;
}

void ListView::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    auto& d = static_cast<ListImpl&>(*d_);
    d.muted = true;
    QListWidget* list = WidgetOf(d);
    // Read before takeItem removes the entry.
    const bool wasSelected = list->item(index)->isSelected();
    delete list->takeItem(index);
    items_.erase(items_.begin() + index);
    // The view would select the next entry; the list view leaves the selection empty.
    if (wasSelected) list->selectionModel()->clearSelection();
    d.muted = false;
}

int ListView::Count() const { return static_cast<int>(items_.size()); }
// at throws std::out_of_range for an index out of range.
ListItem& ListView::Item(int index) { return *items_.at(static_cast<size_t>(index)); }

int ListView::ItemIndex() const {
    const QModelIndexList selected = WidgetOf(*d_)->selectionModel()->selectedIndexes();
    // Single selection, so at most one index; -1 when none.
    return selected.isEmpty() ? -1 : selected.front().row();
}

void ListView::SetItemIndex(int index) {
    auto& d = static_cast<ListImpl&>(*d_);
    QListWidget* list = WidgetOf(d);
    // With entry 2 selected, SetItemIndex(4) collects (2,false) and (4,true), then fires both and
    // OnChange once after fromCode is cleared. Selecting the entry already selected changes
    // nothing and fires nothing.
    d.fromCode = true;
    d.pending.clear();
    if (index >= 0 && index < Count()) list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    else list->selectionModel()->clearSelection();
    d.fromCode = false;
    // Taken out before firing, so a handler that calls SetItemIndex again starts from an empty
    // pending.
    const std::vector<std::pair<int, bool>> changes = std::move(d.pending);
    d.pending.clear();
    if (!changes.empty()) Fire(*this, changes, false);
}

ListItem* ListView::Selected() {
    const int index = ItemIndex();
    return index < 0 ? nullptr : &Item(index);
}

void ListView::SetReadOnly(bool readOnly) {
    auto& d = static_cast<ListImpl&>(*d_);
    d.readOnly = readOnly;
    QListWidget* list = WidgetOf(d);
    // When editable, a click on the selected entry or the platform's edit key starts editing.
    list->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    for (auto& item : items_) {
        QListWidgetItem* w = item->d_->item;
        w->setFlags(readOnly ? w->flags() & ~Qt::ItemIsEditable : w->flags() | Qt::ItemIsEditable);
    }
}

void ListView::SetSmallImages(ImageList* images) {
    static_cast<ListImpl&>(*d_).images = images;
    // Re-applies every item's image index against the new list; nullptr removes all icons.
    for (auto& item : items_) item->SetImageIndex(item->ImageIndex());
}

// Sends a press and a release at the entry's centre to the viewport, so the selection changes as
// from a real click and the handlers fire guarded.
void test::ClickItem(ListView& list, int index) {
    QListWidget* widget = WidgetOf(list.impl());
    QWidget* viewport = widget->viewport();
    const QPoint at = widget->visualItemRect(widget->item(index)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

}  // namespace ui
