/*
 * Wraps a QTabWidget as a container of pages, each page being a TabSheet whose plain QWidget is
 * added as a tab and serves as the client area for the controls placed on it. A sheet stores no
 * caption or position of its own: both are read from and written to the tab widget by finding the
 * sheet's widget there on each call.
 */
#include "platform/ui/PageControl.h"

#include <QTabWidget>

#include "platform/ui/Internal.h"

namespace ui {

namespace {

// Valid only for controls built by MakeTabs, whose widget is a QTabWidget.
QTabWidget* TabsOf(const Control& control) { return static_cast<QTabWidget*>(control.impl().widget.data()); }

std::unique_ptr<Control::Impl> MakeTabs(WinControl& parent) {
    auto d = std::make_unique<Control::Impl>();
    d->widget = new QTabWidget(detail::ClientOf(parent));
    // Clicks on the tab strip raise no OnClick, since the input bridge checks mouseClick before
    // raising it.
    d->mouseClick = false;
    return d;
}

std::unique_ptr<Control::Impl> MakePage(PageControl& owner) {
    auto d = std::make_unique<Control::Impl>();
    d->widget = new QWidget(TabsOf(owner));
    // The page is its own client, so controls created with the sheet as parent go onto the page.
    d->client = d->widget;
    return d;
}

}  // namespace

PageControl::PageControl(WinControl& parent) : WinControl(&parent, MakeTabs(parent)) {}

int PageControl::PageCount() const { return TabsOf(*this)->count(); }
int PageControl::ActivePageIndex() const { return TabsOf(*this)->currentIndex(); }
void PageControl::SetActivePageIndex(int index) { TabsOf(*this)->setCurrentIndex(index); }
void PageControl::SetActivePage(TabSheet& page) { TabsOf(*this)->setCurrentWidget(page.impl().widget); }

TabSheet::TabSheet(PageControl& owner, const std::string& caption)
    : WinControl(&owner, MakePage(owner)), owner_(owner) {
    // New tabs go at the end, in order of creation.
    TabsOf(owner)->addTab(d_->widget, detail::Q(caption));
}

std::string TabSheet::Caption() const { return detail::S(TabsOf(owner_)->tabText(PageIndex())); }
void TabSheet::SetCaption(const std::string& caption) { TabsOf(owner_)->setTabText(PageIndex(), detail::Q(caption)); }
// Gives -1 when the sheet's widget is no longer among the tabs.
int TabSheet::PageIndex() const { return TabsOf(owner_)->indexOf(d_->widget); }

}  // namespace ui
