#pragma once
// Pages with tabs; each TabSheet holds controls of its own.
#include <string>

#include "platform/ui/Controls.h"

namespace ui {

class TabSheet;

class PageControl : public WinControl {
public:
    explicit PageControl(WinControl& parent);
    int PageCount() const;
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    void SetActivePage(TabSheet& page);
};

class TabSheet : public WinControl {
public:
    TabSheet(PageControl& owner, const std::string& caption);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    int PageIndex() const;

private:
    PageControl& owner_;
};

}  // namespace ui
