/*
 * Support code linking the controls to Qt. It converts text, colours, pictures, modifier states
 * and key codes between the two. InputBridge turns Qt input on a control's key and mouse targets
 * into the control's OnKeyUp, OnMouseUp, OnClick, OnDblClick and popup menu, and reruns layout
 * when its client area is resized. Attach installs that bridge and registers the control with its
 * parent. RememberGaps and Realign keep anchored and docked children placed inside the parent's
 * client area.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

#include "platform/text/Codepage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/Menus.h"

namespace ui::detail {

// Converts via UTF-8, the form QString::fromStdString reads; S goes the other way through the same
// two steps.
QString Q(std::string_view cp1251) { return QString::fromStdString(text::ToUtf8(cp1251)); }

std::string S(const QString& text) { return text::FromUtf8(text.toStdString()); }

// Named system colours come from the current application palette. Any other value is read as red
// in the low byte, then green, then blue; for example 0x0080FF gives red 255, green 128, blue 0.
QColor ToQColor(Color color) {
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clWindow: return palette.color(QPalette::Base);
    case clWindowText: return palette.color(QPalette::WindowText);
    case clBtnFace: return palette.color(QPalette::Button);
    case clGrayText: return palette.color(QPalette::Disabled, QPalette::Text);
    case cl3DLight: return palette.color(QPalette::Midlight);
    default: break;
    }
    const auto v = static_cast<uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// Pixels of exactly the given colour become transparent in the mask.
QBitmap MaskOf(const QPixmap& pixmap, QColor transparent) {
    return pixmap.createMaskFromColor(transparent, Qt::MaskInColor);
}

// Bytes that don't decode give an empty pixmap. The transparent colour is the bottom-left pixel,
// at (0, height - 1).
QPixmap PixmapFrom(std::string_view bytes, bool transparentCorner) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    if (transparentCorner) pixmap.setMask(MaskOf(pixmap, image.pixelColor(0, image.height() - 1)));
    return pixmap;
}

// Only Shift, Alt and Ctrl are carried over; other modifiers such as the keypad flag are dropped.
ShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
    ShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

namespace {
struct KeyPair {
    int qt;
    uint16_t vk;
};
// Keys outside the digit, letter and F-key ranges. Both Return and Enter map to VK_RETURN, so the
// reverse lookup of VK_RETURN finds Key_Return first.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Delete, VK_DELETE},  {Qt::Key_End, 35},           {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},           {Qt::Key_Up, 38},            {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},           {Qt::Key_Shift, 16},         {Qt::Key_Control, 17},
    {Qt::Key_Alt, 18},
};
}  // namespace

// Qt's codes for digits and capital letters equal their character codes, so they pass unchanged.
// F-keys map by offset, e.g. Key_F5 gives VK_F1 + 4. Any other key gives 0.
uint16_t VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

// Mirrors VirtualKeyOf; a code in none of its ranges and not in the table gives Qt::Key_unknown.
int QtKeyOf(uint16_t virtualKey) {
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12) return Qt::Key_F1 + (virtualKey - VK_F1);
    for (const KeyPair& k : kKeys)
        if (k.vk == virtualKey) return k.qt;
    return Qt::Key_unknown;
}

// Keypad Enter counts because the keypad flag is masked out; Enter with Shift, Ctrl or Alt does
// not.
bool IsEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Sends the event to the watched object again while delivering_ is set, so the filter lets it
// through and the control handles it first. The guarded pointers detect a handler that destroyed
// the bridge or the watched object. In that case delivering_ is not touched and false is returned,
// so the caller raises no event of its own.
bool InputBridge::Deliver(QObject* watched, QEvent* event) {
    QPointer<QObject> target(watched);
    QPointer<InputBridge> self(this);
    delivering_ = true;
    QCoreApplication::sendEvent(watched, event);
    if (self) delivering_ = false;
    return self && target;
}

bool InputBridge::eventFilter(QObject* watched, QEvent* event) {
    // The inner pass of Deliver: the control and Qt's own filters handle the event as usual.
    if (delivering_) return false;
    Control* c = control_;
    Control::Impl& d = c->impl();
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Keys count only on the control's key target.
        if (watched != d.keyTarget) break;
        auto* key = static_cast<QKeyEvent*>(event);
        // A shortcut's key comes only as the override: its release still belongs here.
        if (std::find(d.pressedKeys.begin(), d.pressedKeys.end(), key->key()) == d.pressedKeys.end())
            d.pressedKeys.push_back(key->key());
        // With enterClicks set, the widget is used as a button: a plain Enter clicks it and the
        // press goes no further.
        if (event->type() == QEvent::KeyPress && d.enterClicks && IsEnter(*key) && d.widget->isEnabled()) {
            static_cast<QAbstractButton*>(d.widget.data())->click();
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        // Forgetting the pressed keys on focus loss keeps a release that arrives later from
        // raising OnKeyUp.
        if (watched == d.keyTarget) d.pressedKeys.clear();
        break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat releases, and releases of keys never pressed here, pass on untouched. The
        // key leaves the list even when OnKeyUp is not set.
        if (watched != d.keyTarget || key->isAutoRepeat()) break;
        const auto pressed = std::find(d.pressedKeys.begin(), d.pressedKeys.end(), key->key());
        if (pressed == d.pressedKeys.end()) break;
        d.pressedKeys.erase(pressed);
        if (!c->OnKeyUp) break;
        uint16_t vk = VirtualKeyOf(key->key());
        const ShiftState shift = ShiftOf(key->modifiers());
        // The release counts as handled even if delivery destroyed the control; only OnKeyUp is
        // skipped then.
        if (Deliver(watched, event)) Guard([&] { c->OnKeyUp(vk, shift); });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (watched != d.mouseTarget || !d.widget || !d.widget->isEnabled()) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // Inside is computed before delivery. For example, a release at (-3, 10) still raises
        // OnMouseUp but not OnClick.
        const bool inside = static_cast<QWidget*>(watched)->rect().contains(at);
        MouseButton button = MouseButton::Left;
        ShiftState shift = ShiftOf(mouse->modifiers());
        if (mouse->button() == Qt::RightButton) {
            button = MouseButton::Right;
            shift |= ssRight;
        } else if (mouse->button() == Qt::MiddleButton) {
            button = MouseButton::Middle;
            shift |= ssMiddle;
        } else {
            shift |= ssLeft;
        }
        // The control handles the release first: a check box's mark is toggled before OnMouseUp.
        if (!Deliver(watched, event)) return true;
        if (c->OnMouseUp) Guard([&] { c->OnMouseUp(button, shift, at.x(), at.y()); });
        // OnClick needs mouseClick, the left button and a release inside the target, and it comes
        // after OnMouseUp.
        if (d.mouseClick && button == MouseButton::Left && inside && c->OnClick) Guard([&] { c->OnClick(); });
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (watched != d.mouseTarget || !d.widget || !d.widget->isEnabled() || !c->OnDblClick) break;
        // The event passes on untouched when OnDblClick is not set.
        if (Deliver(watched, event)) Guard([&] { c->OnDblClick(); });
        return true;
    }
    case QEvent::ContextMenu: {
        // The control's popup replaces any context menu of Qt's own and opens at the screen
        // position of the request.
        if (!d.popup || (watched != d.mouseTarget && watched != d.widget)) break;
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        d.popup->Popup(at.x(), at.y());
        return true;
    }
    case QEvent::Resize:
        // Resizing the client area reapplies anchors and docking to the children.
        if (watched == d.client) d.Realign();
        break;
    default:
        break;
    }
    return false;
}

// The bridge is parented to the widget, so Qt deletes it with the widget. Key and mouse targets
// default to the widget. The filter is installed once per distinct object among the key target,
// mouse target and client, so each event passes it once. Only a control with a parent is added to
// its parent's children and shown.
void Attach(Control::Impl& d) {
    d.bridge = new InputBridge(d.self);
    d.bridge->setParent(d.widget);
    if (!d.keyTarget) d.keyTarget = d.widget;
    if (!d.mouseTarget) d.mouseTarget = d.widget;
    // A mouse event belongs to the control under the mouse, never to the controls around it.
    d.mouseTarget->setAttribute(Qt::WA_NoMousePropagation);
    d.keyTarget->installEventFilter(d.bridge);
    if (d.mouseTarget != d.keyTarget) d.mouseTarget->installEventFilter(d.bridge);
    if (d.client && d.client != d.keyTarget && d.client != d.mouseTarget) d.client->installEventFilter(d.bridge);
    if (d.parent) {
        d.parent->impl().children.push_back(d.self);
        d.widget->show();
    }
}

QWidget* ClientOf(WinControl& parent) { return parent.impl().client; }

}  // namespace ui::detail

namespace ui {

Control::Impl::~Impl() = default;

// Stores the distance from the control's right and bottom edges to the parent's client area, which
// Realign keeps. For example, with an area width of 400 and a control at x 300, width 80, rightGap
// is 20.
void Control::Impl::RememberGaps() {
    if (!parent || !widget) return;
    QWidget* area = parent->impl().client;
    if (!area) return;
    const QRect g = widget->geometry();
    rightGap = area->width() - (g.x() + g.width());
    bottomGap = area->height() - (g.y() + g.height());
}

// First moves or stretches anchored, undocked children, then docks aligned children in passes.
// Each child is realigned after it is placed, so its own children follow its new size.
void Control::Impl::Realign() {
    if (!client) return;
    const int w = client->width();
    const int h = client->height();
    for (Control* child : children) {
        Impl& c = child->impl();
        if (c.align != Align::None || !c.widget) continue;
        // Children anchored only left and top keep their geometry.
        if (!(c.anchors & (akRight | akBottom))) continue;
        QRect g = c.widget->geometry();
        if (c.anchors & akRight) {
            // Anchored on both sides, the width stretches, never below 0; anchored right alone,
            // the control moves. Example: the area grows to 500 with rightGap 20 and width 80;
            // without akLeft x becomes 400, and with akLeft at x 300 the width becomes 180.
            if (c.anchors & akLeft) g.setWidth(std::max(0, w - g.x() - c.rightGap));
            else g.moveLeft(w - g.width() - c.rightGap);
        }
        if (c.anchors & akBottom) {
            if (c.anchors & akTop) g.setHeight(std::max(0, h - g.y() - c.bottomGap));
            else g.moveTop(h - g.height() - c.bottomGap);
        }
        c.widget->setGeometry(g);
        c.Realign();
    }
    // Docking starts from the area inside any frame. Passes run Top, Bottom, Left, Right, Client,
    // and within a pass children go in order of registration. Each docked child takes a strip off
    // the remaining area, hidden ones take none, and every Client child gets all that is left.
    QRect area = client->contentsRect();
    for (Align pass : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Client}) {
        for (Control* child : children) {
            Impl& c = child->impl();
            if (c.align != pass || !c.widget || c.widget->isHidden()) continue;
            const QRect g = c.widget->geometry();
            switch (pass) {
            case Align::Top:
                c.widget->setGeometry(area.left(), area.top(), area.width(), g.height());
                area.setTop(area.top() + g.height());
                break;
            case Align::Bottom:
                // QRect::bottom is top + height - 1, hence the +1. For example, area rows 0 to 299
                // and height 20 give y 280.
                c.widget->setGeometry(area.left(), area.bottom() + 1 - g.height(), area.width(), g.height());
                area.setBottom(area.bottom() - g.height());
                break;
            case Align::Left:
                c.widget->setGeometry(area.left(), area.top(), g.width(), area.height());
                area.setLeft(area.left() + g.width());
                break;
            case Align::Right:
                // Same +1 reasoning as for bottom, since right is left + width - 1.
                c.widget->setGeometry(area.right() + 1 - g.width(), area.top(), g.width(), area.height());
                area.setRight(area.right() - g.width());
                break;
            default:
                c.widget->setGeometry(area);
                break;
            }
            c.Realign();
        }
    }
}

}  // namespace ui
