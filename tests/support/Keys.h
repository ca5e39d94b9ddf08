#pragma once
// The keyboard as a user walks a window with it: each key goes to the control that has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/ui/Controls.h"

namespace keys {

// Where the keys go: the focused control, else the active window.
inline QWidget* KeyTarget() {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) ADD_FAILURE() << "no window has the keyboard";
    return target;
}

// A key pressed and released where the focus is.
inline void Stroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* target = KeyTarget()) QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// Text of Latin letters and digits typed where the focus is.
inline void Type(const char* text) {
    for (const char* c = text; *c; ++c)
        if (QWidget* target = KeyTarget()) QTest::keyClick(target, *c);
}

// Tab, and Tab again, until the control has the focus; false when a round of `limit` Tabs never
// brings it there.
inline bool TabTo(const ui::Control& control, int limit = 40) {
    for (int i = 0; i < limit && !control.Focused(); ++i) Stroke(Qt::Key_Tab);
    return control.Focused();
}

}  // namespace keys
