/*
 * Test hooks that act as the user would. Synthetic Qt mouse and key events are sent to a control's
 * mouse or key target, so they pass through the control's input bridge like real input.
 * ModalScript and the abandon handler are process-wide hooks that modal forms read through
 * detail::ModalScript and ReportAbandonedModal. ProcessEventsUntil runs the event loop while a
 * test waits for a condition.
 */
#include "platform/ui/TestHooks.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <cstdio>

#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"

namespace ui {

namespace {

// g_script points to the innermost live ModalScript's function. Each script restores the previous
// pointer on destruction, so scripts nest and must end in reverse order.
const detail::ModalScriptFn* g_script = nullptr;
std::function<void(Form&)> g_abandon;

void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // The button counts as held during presses and double clicks; none is held after a release.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

Qt::MouseButton QtButton(MouseButton button) {
    switch (button) {
    case MouseButton::Right: return Qt::RightButton;
    case MouseButton::Middle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

const detail::ModalScriptFn* detail::ModalScript() { return g_script; }

void detail::ReportAbandonedModal(Form& form) {
    // With no handler set, the form's caption is written to stderr.
    if (g_abandon) g_abandon(form);
    else std::fprintf(stderr, "modal form left open by the test script: %s\n", form.Caption().c_str());
}

namespace test {

ModalScript::ModalScript(std::function<void(Form&)> script) : script_(std::move(script)), previous_(g_script) {
    g_script = &script_;
}

ModalScript::~ModalScript() { g_script = previous_; }

// Returns the previous handler so the caller can put it back.
std::function<void(Form&)> SetAbandonHandler(std::function<void(Form&)> handler) {
    std::swap(g_abandon, handler);
    return handler;
}

// Both events hit the centre of the control's mouse target.
void Click(Control& control, MouseButton button) {
    QWidget* widget = control.impl().mouseTarget;
    const QPoint at = widget->rect().center();
    SendMouse(widget, QEvent::MouseButtonPress, QtButton(button), at);
    SendMouse(widget, QEvent::MouseButtonRelease, QtButton(button), at);
}

// Press, release, double-click and release again make up the sequence Qt produces for a real
// double click.
void DoubleClick(Control& control) {
    QWidget* widget = control.impl().mouseTarget;
    const QPoint at = widget->rect().center();
    SendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, at);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    SendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton, at);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, at);
}

// Focus goes to the key target first. Each byte is converted on its own. Digits map to Key_0 plus
// their value and letters to their capital's code. An uppercase letter adds Shift, so 'a' sends
// Key_A with no modifiers and 'A' sends Key_A with Shift. Any other character uses its Unicode
// value as the key.
void TypeText(Control& control, std::string_view cp1251) {
    QWidget* widget = control.impl().keyTarget;
    widget->setFocus(Qt::OtherFocusReason);
    for (char c : cp1251) {
        const QString text = detail::Q(std::string_view(&c, 1));
        const QChar ch = text.at(0);
        int key = ch.unicode();
        if (ch.isDigit()) key = Qt::Key_0 + ch.digitValue();
        else if (ch.isLetter()) key = ch.toUpper().unicode();
        const Qt::KeyboardModifiers modifiers = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        SendKey(widget, key, modifiers, text);
    }
}

void PressKey(Control& control, uint16_t virtualKey, ShiftState shift) {
    QWidget* widget = control.impl().keyTarget;
    widget->setFocus(Qt::OtherFocusReason);
    Qt::KeyboardModifiers modifiers;
    if (shift & ssShift) modifiers |= Qt::ShiftModifier;
    if (shift & ssCtrl) modifiers |= Qt::ControlModifier;
    if (shift & ssAlt) modifiers |= Qt::AltModifier;
    // Letters and digits carry lowercase text whatever the shift state, e.g. 'A' with ssShift
    // sends text "a". Return, Escape and Backspace carry their control characters; all other keys
    // carry no text.
    QString text;
    if (virtualKey == VK_RETURN) text = QStringLiteral("\r");
    else if (virtualKey == VK_ESCAPE) text = QString(QChar(27));
    else if (virtualKey == VK_BACK) text = QStringLiteral("\b");
    else if (virtualKey < 128 && QChar(virtualKey).isLetterOrNumber())
        text = QString(QChar(virtualKey)).toLower();
    SendKey(widget, detail::QtKeyOf(virtualKey), modifiers, text);
}

// close() goes through the form's close event, as a close by the user does.
void CloseByUser(Form& form) { form.impl().widget->close(); }

void Activate(Form& form) {
    form.impl().widget->activateWindow();
    // Runs pending events so the activation has been handled before returning.
    QCoreApplication::processEvents();
}

void ChooseItem(ComboBox& combo, int index) {
    auto* widget = static_cast<QComboBox*>(combo.impl().widget.data());
    widget->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, the signal of a user's choice, so it is emitted
    // here by hand.
    emit widget->activated(index);
}

// done is checked before each round, with a 1 ms pause after it. The result is false once more
// than limitMs have passed without done becoming true.
bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

}  // namespace test

}  // namespace ui
