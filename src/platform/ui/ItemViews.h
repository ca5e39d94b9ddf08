#pragma once
// Private to platform/ui: what the grids and lists share.
#include <QAbstractItemView>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace ui::detail {

// An item view that shows its focus also while it has no items: a focus frame inside its border, as
// the system's lists and grids draw it.
template <class View>
class FramedWhenEmpty : public View {
public:
    using View::View;

protected:
    void focusInEvent(QFocusEvent* event) override {
        View::focusInEvent(event);
        this->viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        View::focusOutEvent(event);
        this->viewport()->update();
    }
    void paintEvent(QPaintEvent* event) override {
        View::paintEvent(event);
        if (!this->hasFocus() || !this->model() || this->model()->rowCount(this->rootIndex()) > 0) return;
        QPainter painter(this->viewport());
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect = this->viewport()->rect().adjusted(1, 1, -1, -1);
        frame.state |= QStyle::State_KeyboardFocusChange;
        frame.backgroundColor = this->palette().color(QPalette::Base);
        this->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }
};

}  // namespace ui::detail
