#pragma once
// Placing a control as a window's constructor does: its bounds in the parent's client area, then its
// caption. Each returns the control, for whatever else it needs.
#include <string>

namespace ui {

struct Bounds {
    int left;
    int top;
    int width;
    int height;
};

template <class C>
C& Place(C& control, const Bounds& bounds, const std::string& caption) {
    control.SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
    control.SetCaption(caption);
    return control;
}

// Keeps the control's own size (a label sized by its text).
template <class C>
C& Place(C& control, int left, int top, const std::string& caption) {
    control.SetBounds(left, top, control.Width(), control.Height());
    control.SetCaption(caption);
    return control;
}

}  // namespace ui
