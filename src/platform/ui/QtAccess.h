#pragma once
// For tests: the Qt widget behind a control, to look at what the user would see.
#include <QWidget>

#include "platform/ui/Internal.h"

namespace ui::test {

inline QWidget* WidgetOf(const Control& control) { return control.impl().widget; }

}  // namespace ui::test
