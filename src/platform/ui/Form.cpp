/*
 * Runs each Form as a Qt top-level widget whose FormWindow hands close requests, keys, activation,
 * state, resize and native-window events back to the Form and its FormImpl. Sizes given for the
 * whole window are turned into the widget's size through a frame: the one designed for the border
 * style until the window manager reports its own, after which an outer size given earlier is
 * applied again. SetVisible frames, places and shows the form, and SetBounds can put a size off
 * until the window manager has seen a move. ShowModal runs nested event loops until a modal result
 * survives CloseModal, and its Restore guard undoes the modal setup on every way out.
 */
#include "platform/ui/Form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

#include "platform/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/WindowManager.h"

namespace ui {

namespace {

class FormWindow : public QWidget {
public:
    // Cleared by ~Form before the widget is deleted, so every handler checks it before use.
    Form* form = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The close event is always ignored, so Qt never closes the window itself; Form::Close
        // decides, with Guard catching what its handlers throw.
        event->ignore();
        if (Form* f = form) Guard([f] { f->Close(); });
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Enter that the focused control left unused presses the default button.
        Button* button = form ? static_cast<FormImpl&>(form->impl()).defaultButton : nullptr;
        // Only an enabled default button that is visible inside this window is clicked; otherwise
        // Enter goes on as usual.
        if (button && detail::IsEnter(*event) && button->Enabled() && button->impl().widget->isVisibleTo(this)) {
            static_cast<QAbstractButton*>(button->impl().widget.data())->click();
            return;
        }
        // Ctrl+Tab and Ctrl+Shift+Tab, which leave a grid, move the focus on from any control as Tab
        // and Shift+Tab do.
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier)) {
            // Moves forward for Ctrl+Tab, and backward for Ctrl+Shift+Tab or Backtab.
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        Form* f = form;
        if (!f) return;
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            // detail::BringBackModal runs on every activation, before OnActivate.
            detail::BringBackModal();
            if (f->OnActivate) Guard([f] { f->OnActivate(); });
        } else if (event->type() == QEvent::WindowStateChange) {
            auto* change = static_cast<QWindowStateChangeEvent*>(event);
            auto& d = static_cast<FormImpl&>(f->impl());
            // The user restored the form that stands in for the tray icon.
            if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized) && !d.shown &&
                d.trayStandIn && d.trayStandIn->IconVisible() && d.trayStandIn->OnClick) {
                TrayIcon* tray = d.trayStandIn;
                Application::Queue([tray] { tray->OnClick(); });
            }
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Every resize lays out the menu bar and client area again.
        if (form) static_cast<FormImpl&>(form->impl()).LayoutClient();
    }

    // A window manager frames the window before it first exposes it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is installed on the window handle by SetVisible: Expose reads the frame, and
        // Move applies a size that SetBounds put off.
        if (form && watched == windowHandle()) {
            auto& f = static_cast<FormImpl&>(form->impl());
            if (event->type() == QEvent::Expose) f.NoteFrame();
            if (event->type() == QEvent::Move) f.TakeSizeAfterMove();
        }
        return QWidget::eventFilter(watched, event);
    }
};

// The frame a form of each border style is designed with, which stands until a window manager gives
// it one: sizing borders of 4 pixels or fixed ones of 3, and a caption of 19.
QMargins DesignedFrame(BorderStyle border) {
    switch (border) {
    case BorderStyle::None: return {};
    // Sizeable: 4 pixels of border on each side, and the top also holds the 19-pixel caption,
    // making 23.
    case BorderStyle::Sizeable: return {4, 23, 4, 4};
    case BorderStyle::Single:
    case BorderStyle::Dialog: return {3, 22, 3, 3};
    }
    return {};
}

// Sizes the form by the window manager's frame, keeping an outer size given before it was known.
void TakeFrame(FormImpl& f, QMargins frame) {
    // outerSize is emptied first; SetOuterSize stores it again only when there is no managerFrame,
    // which is now set, so it is applied once.
    f.managerFrame = frame;
    if (const std::optional<QSize> outer = std::exchange(f.outerSize, std::nullopt))
        f.SetOuterSize(outer->width(), outer->height());
}

std::unique_ptr<Control::Impl> MakeForm() {
    auto d = std::make_unique<FormImpl>();
    auto* window = new FormWindow;
    d->widget = window;
    d->client = new QWidget(window);
    // Children and mouse input go to the client widget below the menu bar, not to the window.
    d->mouseTarget = d->client;
    d->ApplyFlags();
    // Shift+F10 opens the focused control's context menu: the window takes it as it takes the Menu
    // key, which places the menu at the control's caret or current item.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(menuKey, &QShortcut::activated, window, [window] {
        QWindow* handle = window->windowHandle();
        // Without a native window yet, the key does nothing.
        if (!handle) return;
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        QCoreApplication::sendEvent(handle, &menu);
    });
    return d;
}

// Casts away const so const Form getters can reach FormImpl helpers; d must really be a FormImpl.
FormImpl& F(const Control::Impl& d) { return const_cast<FormImpl&>(static_cast<const FormImpl&>(d)); }

}  // namespace

void FormImpl::ApplyFlags() {
    Qt::WindowFlags flags;
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint;
    switch (border) {
    // The window flags follow from the border style, and for Single and Sizeable also from modal
    // and the border icons.
    case BorderStyle::None: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case BorderStyle::Dialog: flags = Qt::Dialog | titled; break;
    case BorderStyle::Single:
    case BorderStyle::Sizeable:
        // A modal form is its owner's dialog: minimised or maximised alone it would leave the
        // owner blocked with no visible way back.
        if (modal) {
            flags = Qt::Dialog | titled;
            break;
        }
        flags = Qt::Window | titled;
        if (minimizeIcon) flags |= Qt::WindowMinimizeButtonHint;
        if (maximizeIcon) flags |= Qt::WindowMaximizeButtonHint;
        break;
    }
    if (stayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (flags != appliedFlags) {
        appliedFlags = flags;
        const bool visible = widget->isVisible();
        widget->setWindowFlags(flags);
        // setWindowFlags hides a shown widget, so it is shown again; unchanged flags skip both
        // steps, but FixSize still runs.
        if (visible) widget->show();
    }
    FixSize();
}

// Keeps a focus widget that can take Tab focus; otherwise walks the focus chain and focuses the
// first enabled, visible child with Tab focus, and with none the focus is left as it is.
void FormImpl::FocusFirst() {
    QWidget* window = widget;
    const auto takes = [window](QWidget* w) {
        return w && w != window && w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
               w->isVisibleTo(window);
    };
    if (takes(window->focusWidget())) return;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (takes(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void FormImpl::FixSize() {
    // Only Sizeable forms may be resized by the user; every other style is pinned to its current
    // size, which is why Resize lifts the limits first.
    if (border == BorderStyle::Sizeable) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        widget->setFixedSize(widget->size());
    }
}

void FormImpl::TakeSizeAfterMove() {
    // A put-off size is applied once and then dropped.
    if (const std::optional<QSize> size = std::exchange(sizeAfterMove, std::nullopt))
        SetOuterSize(size->width(), size->height());
}

// The window manager's frame once it is known, else the designed one.
QMargins FormImpl::Frame() const { return managerFrame ? *managerFrame : DesignedFrame(border); }

void FormImpl::SetOuterSize(int width, int height) {
    // Example: Sizeable with no manager frame, an outer 400×300 gives a widget of 392×273, and
    // 400×300 is kept so that TakeFrame can redo it with the real frame.
    if (!managerFrame) outerSize = QSize(width, height);
    const QMargins frame = Frame();
    Resize(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
}

QRect FormImpl::OuterGeometry() const { return QRect(widget->pos(), widget->size().grownBy(Frame())); }

void FormImpl::NoteFrame() {
    const QWindow* window = widget->windowHandle();
    if (!window || !widget->isVisible()) return;
    const QMargins frame = window->frameMargins();
    // Nothing changes when the frame is null or the same as before.
    if (frame.isNull() || frame == managerFrame) return;
    const bool sized = outerSize.has_value();
    TakeFrame(*this, frame);
    // Only a form that had an outer size waiting is placed again.
    if (!sized) return;
    // Placed again by the outer size: the position Qt holds while the window is being framed is
    // not yet where the window manager put it, and the resize would move the window there.
    if (position != Position::Designed) Place();
    else if (designedAt) widget->move(*designedAt);
}

void FormImpl::Place() {
    // The outer size is centred on the primary screen's available area, or on the main form for
    // MainFormCenter when this is not the main form: a 400×300 form on a 1920×1040 area at 0,0
    // moves to 760,370.
    QRect around = QGuiApplication::primaryScreen()->availableGeometry();
    Form* main = Application::MainForm();
    if (position == Position::MainFormCenter && main && &main->impl() != this)
        around = static_cast<FormImpl&>(main->impl()).OuterGeometry();
    const QSize outer = OuterGeometry().size();
    widget->move(around.x() + (around.width() - outer.width()) / 2, around.y() + (around.height() - outer.height()) / 2);
}

int FormImpl::MenuHeight() const { return menuBar ? menuBar->sizeHint().height() : 0; }

void FormImpl::LayoutClient() {
    const int menu = MenuHeight();
    // The menu bar takes the top rows at its preferred height and the client area the rest, and
    // then Realign lays out the children.
    if (menuBar) menuBar->setGeometry(0, 0, widget->width(), menu);
    client->setGeometry(0, menu, widget->width(), widget->height() - menu);
    Realign();
}

void FormImpl::Resize(int width, int height) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(width, height);
    FixSize();
    LayoutClient();
}

Form::Form() : WinControl(nullptr, MakeForm()) {
    // The FormWindow learns its form before any event can reach it; the first Form made becomes
    // the main form.
    static_cast<FormWindow*>(d_->widget.data())->form = this;
    F(*d_).Resize(300, 200);
    if (!Application::MainForm()) detail::SetMainForm(this);
}

Form::~Form() {
    if (Application::MainForm() == this) detail::SetMainForm(nullptr);
    auto* window = static_cast<FormWindow*>(d_->widget.data());
    // The back pointer is cleared before deletion, so events arriving while the widget is
    // destroyed reach no form.
    if (window) window->form = nullptr;
    delete window;
}

std::string Form::Caption() const { return detail::S(d_->widget->windowTitle()); }
void Form::SetCaption(const std::string& caption) { d_->widget->setWindowTitle(detail::Q(caption)); }

void Form::SetClientSize(int width, int height) {
    // A pending outer size is dropped so that a frame reported later does not override this size;
    // the menu height is added because the client area sits below the menu.
    F(*d_).outerSize.reset();
    F(*d_).Resize(width, height + F(*d_).MenuHeight());
}

int Form::ClientWidth() const { return d_->client->width(); }
int Form::ClientHeight() const { return d_->client->height(); }

void Form::SetBounds(int left, int top, int width, int height) {
    FormImpl& f = F(*d_);
    QRect outer(left, top, width, height);
    // A form is taken as shown only when its flag is set and the widget is visible.
    const bool shown = f.shown && d_->widget->isVisible();
    if (shown) {
        // A shown form keeps its frame on its screen.
        const QRect screen = d_->widget->screen()->availableGeometry();
        // Clamped so that the outer rectangle stays on the screen where it can: with a 0..1919
        // screen and width 400, left 1800 becomes 1520; a form wider than the screen goes to the
        // left edge.
        outer.moveLeft(std::clamp(outer.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - width)));
        outer.moveTop(std::clamp(outer.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - height)));
    }
    f.designedAt = outer.topLeft();
    f.sizeAfterMove.reset();
    // A window manager that meets a shown window's new size where the window stands may keep it on
    // the screen by moving it itself; so the new size follows once the window manager has the move.
    const bool moves = outer.topLeft() != d_->widget->pos();
    d_->widget->move(outer.topLeft());
    // Until the move arrives, Width and Height report the put-off size.
    if (shown && moves && outer.size() != f.OuterGeometry().size()) f.sizeAfterMove = outer.size();
    else f.SetOuterSize(width, height);
}

int Form::Left() const { return d_->widget->x(); }
int Form::Top() const { return d_->widget->y(); }
int Form::Width() const { return F(*d_).sizeAfterMove.value_or(F(*d_).OuterGeometry().size()).width(); }
int Form::Height() const { return F(*d_).sizeAfterMove.value_or(F(*d_).OuterGeometry().size()).height(); }
// Both go through SetBounds, keeping the other bounds as they now read.
void Form::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void Form::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void Form::SetBorderStyle(BorderStyle style) {
    F(*d_).border = style;
    F(*d_).ApplyFlags();
}

void Form::SetBorderIcons(bool minimize, bool maximize) {
    F(*d_).minimizeIcon = minimize;
    F(*d_).maximizeIcon = maximize;
    F(*d_).ApplyFlags();
}

void Form::SetStayOnTop(bool stayOnTop) {
    F(*d_).stayOnTop = stayOnTop;
    F(*d_).ApplyFlags();
}

void Form::SetPosition(Position position) { F(*d_).position = position; }

void Form::SetTransparentColor(Color color) {
    // Only recorded here; the mask is built when the form is next shown.
    F(*d_).transparent = true;
    F(*d_).transparentColor = color;
}

void Form::SetIcon(std::string_view bmp) { d_->widget->setWindowIcon(QIcon(detail::PixmapFrom(bmp, true))); }

// The shown flag, not widget visibility: a form minimised because of the tray icon reads false.
bool Form::Visible() const { return F(*d_).shown; }

void Form::SetVisible(bool visible) {
    FormImpl& f = F(*d_);
    QWidget* window = f.widget;
    if (!visible) {
        if (!f.shown) return;
        f.shown = false;
        f.TakeSizeAfterMove();
        // With a visible tray icon the form is minimised rather than hidden, so restoring it
        // reaches the tray's OnClick through changeEvent.
        if (f.trayStandIn && f.trayStandIn->IconVisible()) window->showMinimized();
        else window->hide();
        return;
    }
    if (f.shown) return;
    // OnShow runs before focus, placement and showing, and Guard catches what it throws.
    Guard([this] {
        if (OnShow) OnShow();
    });
    f.FocusFirst();
    // Placement happens only on the first show, and only when Position is not Designed.
    const bool place = !f.positioned && f.position != Position::Designed;
    f.positioned = true;
    f.shown = true;
    // Framed before it is mapped, the form appears once, in place.
    if (!f.managerFrame) {
        // winId creates the native window, so the frame can be asked for before the window is
        // mapped.
        window->winId();
        if (const std::optional<QMargins> frame = detail::RequestFrame(*window->windowHandle())) TakeFrame(f, *frame);
    }
    if (place) f.Place();
    if (window->isMinimized()) window->showNormal();
    else window->show();
    window->windowHandle()->installEventFilter(window);
    const QMargins assumed = f.Frame();
    f.NoteFrame();
    // Where no window manager said beforehand, the form is centred again by the frame it was given.
    if (place && f.Frame() != assumed) f.Place();
    if (f.transparent) {
        // The mask is built from a grab of the shown window and the transparent colour.
        window->setMask(detail::MaskOf(window->grab(), detail::ToQColor(f.transparentColor)));
    }
}

void Form::BringToFront() {
    d_->widget->raise();
    d_->widget->activateWindow();
}

bool Form::Active() const { return d_->widget->isActiveWindow(); }

bool Form::CloseQuery() {
    bool canClose = true;
    // OnCloseQuery can refuse by setting canClose to false; without a handler closing is allowed.
    if (OnCloseQuery) OnCloseQuery(canClose);
    return canClose;
}

void Form::Close() {
    FormImpl& f = F(*d_);
    // A modal form only sets mrCancel, and the loop in ShowModal then runs CloseModal.
    if (f.modal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(action);
    if (action == CloseAction::None) return;
    // For the main form any action except None ends the application.
    if (Application::MainForm() == this) Application::Terminate();
    else if (action == CloseAction::Minimize) f.widget->showMinimized();
    else Hide();
}

void Form::CloseModal() {
    FormImpl& f = F(*d_);
    CloseAction action = CloseAction::None;
    // Guard catches exceptions from OnCloseQuery and OnClose.
    const bool ok = Guard([&] {
        if (!CloseQuery()) return;
        action = CloseAction::Hide;
        if (OnClose) OnClose(action);
    });
    // A refusal, an exception or CloseAction::None resets the result to mrNone, which keeps the
    // modal loop running.
    if (!ok || action == CloseAction::None) f.modalResult = mrNone;
}

int Form::ShowModal() {
    FormImpl& f = F(*d_);
    // Throws when the form is already modal or shown.
    if (f.modal || f.shown) throw Exception("Cannot make a visible window modal");
    QWidget* owner = detail::ModalOwner();
    f.modal = true;
    f.modalResult = mrNone;
    f.ApplyFlags();
    f.widget->setWindowModality(Qt::ApplicationModal);
    if (owner && owner != f.widget) {
        f.widget->winId();
        // The owner becomes the transient parent, which the window manager uses to keep the dialog
        // with its owner.
        f.widget->windowHandle()->setTransientParent(owner->windowHandle());
    }
    QEventLoop loop;
    f.loop = &loop;
    // Restore runs on every way out, including exceptions from SetVisible, CloseModal or the
    // script, and leaves the form hidden and non-modal.
    struct Restore {
        FormImpl& f;
        QPointer<QWidget> owner;
        ~Restore() {
            f.loop = nullptr;
            f.shown = false;
            f.widget->hide();
            f.widget->setWindowModality(Qt::NonModal);
            if (QWindow* window = f.widget->windowHandle()) window->setTransientParent(nullptr);
            f.modal = false;
            f.ApplyFlags();
            detail::ReturnFocus(owner);
        }
    } restore{f, owner};
    detail::ModalScope scope([&loop] { loop.exit(); });
    SetVisible(true);
    // Each round: termination gives mrCancel; a set result passes through CloseModal and ends the
    // loop only if it survives; otherwise a modal script runs, at most 100 times, or the event
    // loop runs until SetModalResult or the scope exits it.
    for (int rounds = 0;;) {
        if (Application::Terminated()) {
            f.modalResult = mrCancel;
            break;
        }
        if (f.modalResult != mrNone) {
            CloseModal();
            if (f.modalResult != mrNone) break;
            continue;
        }
        if (const detail::ModalScriptFn* script = detail::ModalScript()) {
            if (rounds++ == 100) {
                f.modalResult = mrCancel;
                detail::ReportAbandonedModal(*this);
                break;
            }
            (*script)(*this);
        } else {
            loop.exec();
        }
    }
    return f.modalResult;
}

int Form::ModalResult() const { return F(*d_).modalResult; }

void Form::SetModalResult(int result) {
    FormImpl& f = F(*d_);
    f.modalResult = result;
    // Only a result other than mrNone ends the running loop.
    if (f.loop && result != mrNone) f.loop->exit();
}

bool Form::Modal() const { return F(*d_).modal; }

}  // namespace ui
