#pragma once
// A date picker. It shows and lets the user change the date; the time of day it holds is set only
// by the code and stays when the date changes.
#include <functional>

#include "platform/text/Regional.h"
#include "platform/ui/Controls.h"

namespace ui {

class DateTimePicker : public Control {
public:
    explicit DateTimePicker(WinControl& parent);

    text::TDateTime DateTime() const;
    void SetDateTime(text::TDateTime value);
    // The date part of the value; the time of day stays.
    void SetDate(text::TDateTime date);
    // The time of day of the value; the date stays.
    void SetTime(text::TDateTime time);

    // The user's changes of the date only, never the code's.
    std::function<void()> OnChange;
};

}  // namespace ui
