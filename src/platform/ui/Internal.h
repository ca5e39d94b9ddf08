#pragma once
// Private to platform/ui: the Qt side of the controls.
#include <QBitmap>
#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

class QEventLoop;
class QKeyEvent;
class QMenu;
class QMenuBar;

namespace ui::detail {

QString Q(std::string_view cp1251);
std::string S(const QString& text);
QColor ToQColor(Color color);
// Opaque everywhere but where the pixmap has the transparent colour.
QBitmap MaskOf(const QPixmap& pixmap, QColor transparent);
// Reads a picture; the bottom-left pixel colour made transparent when asked.
QPixmap PixmapFrom(std::string_view bytes, bool transparentCorner);
QPixmap PixmapOf(const ImageList& list, int index);

ShiftState ShiftOf(Qt::KeyboardModifiers modifiers);
// Return or the keypad's Enter, with no modifier.
bool IsEnter(const QKeyEvent& key);
uint16_t VirtualKeyOf(int qtKey);
int QtKeyOf(uint16_t virtualKey);

// Carries user input from the control's widgets to its handlers.
class InputBridge : public QObject {
public:
    explicit InputBridge(Control* control) : control_(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands the event to the control as if unfiltered; false when the control or this bridge went
    // away meanwhile.
    bool Deliver(QObject* watched, QEvent* event);

    Control* control_;
    bool delivering_ = false;
};

// An open modal loop (form or box) that Terminate must end; innermost last.
class ModalScope {
public:
    explicit ModalScope(std::function<void()> abort);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    std::function<void()> abort_;
};

void SetMainForm(Form* form);

// The window that a modal window or box shown now belongs to: the innermost modal window, else the
// active window, else the main form, else any window on the screen; nullptr when none is showing.
QWidget* ModalOwner();
// Brings the modal window that blocks the others back in front of them, restored when a window
// manager minimised it.
void BringBackModal();
// Watches the windowing system's clicks and focus changes, which never reach a window that a modal
// window blocks, so that the modal window comes back.
void WatchBlockedWindows();
QMenu* MenuOf(PopupMenu& menu);

// The test hooks as the layer consults them.
bool VirtualClockActive();
using ModalScriptFn = std::function<void(Form&)>;
const ModalScriptFn* ModalScript();
void ReportAbandonedModal(Form& form);

}  // namespace ui::detail

namespace ui {

struct Control::Impl {
    virtual ~Impl();

    Control* self = nullptr;
    WinControl* parent = nullptr;
    QPointer<QWidget> widget;       // the control's own widget
    QPointer<QWidget> keyTarget;    // where its key events arrive
    QPointer<QWidget> mouseTarget;  // where its mouse events arrive
    QPointer<QWidget> client;       // containers: where child controls go
    detail::InputBridge* bridge = nullptr;  // owned by widget

    // Clicks on controls without a click signal of their own come from mouse releases.
    bool mouseClick = true;
    // Buttons: Enter presses the focused one, as Space does.
    bool enterClicks = false;
    // Keys whose press reached the control while it has had the focus; only their releases reach
    // OnKeyUp, so a release whose press went to a box that has since closed runs nothing here.
    std::vector<int> pressedKeys;
    PopupMenu* popup = nullptr;

    Color fontColor = clWindowText;
    Color color = clBtnFace;
    bool colorSet = false;
    QPalette::ColorRole colorRole = QPalette::Window;

    Align align = Align::None;
    Anchors anchors = akLeft | akTop;
    int rightGap = 0;   // parent's client width minus the control's right edge, for anchors
    int bottomGap = 0;
    int tabOrder = -1;

    std::vector<Control*> children;  // containers only

    // Lays out the children of a container by their alignment and anchors.
    void Realign();
    void RememberGaps();
};

class TrayIcon;

struct FormImpl : Control::Impl {
    QMenuBar* menuBar = nullptr;
    bool shown = false;  // the form's own visibility; false while minimised in place of the tray
    bool modal = false;
    int modalResult = mrNone;
    QEventLoop* loop = nullptr;
    BorderStyle border = BorderStyle::Sizeable;
    bool minimizeIcon = true;
    bool maximizeIcon = true;
    bool stayOnTop = false;
    Position position = Position::Designed;
    bool positioned = false;
    bool transparent = false;
    Color transparentColor = clYellow;
    TrayIcon* trayStandIn = nullptr;  // a tray icon shown by minimising this form
    Button* defaultButton = nullptr;  // pressed by Enter wherever the focused control leaves it

    Qt::WindowFlags appliedFlags;
    // The window manager's frame, once it has framed the form.
    std::optional<QMargins> managerFrame;
    // An outer size given before the window manager's frame was known; applied when it is.
    std::optional<QSize> outerSize;
    std::optional<QPoint> designedAt;  // the position given with the size
    // A shown window's outer size given with a move, applied once the window system has the move.
    std::optional<QSize> sizeAfterMove;

    void ApplyFlags();
    // Gives the focus to the first control in tab order that takes it, unless a control has it.
    void FocusFirst();
    // Keeps a fixed-size form fixed at its present size.
    void FixSize();
    // The window manager's frame, or the designed one for this border where none is known yet.
    QMargins Frame() const;
    void SetOuterSize(int width, int height);
    void TakeSizeAfterMove();
    QRect OuterGeometry() const;
    // Centres the form by its outer size as its position says.
    void Place();
    // Takes in the window manager's frame when it has given one, keeping a pending outer size.
    void NoteFrame();
    int MenuHeight() const;
    // Places the menu bar and the client area in the window, then the client's children.
    void LayoutClient();
    // Sets the window's size inside its frame.
    void Resize(int width, int height);
};

}  // namespace ui

namespace ui::detail {
using ::ui::Control;
// Installs the input bridge and registers the control with its parent.
void Attach(Control::Impl& impl);
QWidget* ClientOf(WinControl& parent);
}  // namespace ui::detail
