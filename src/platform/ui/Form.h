#pragma once
// A top-level window. The first form created is the application's main form; closing the main
// form ends the program. A form is shown with Show (OnShow runs first, guarded: the form shows
// even when it fails) or modally with ShowModal, which returns the modal result.
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Controls.h"

namespace ui {

enum class BorderStyle { None, Single, Sizeable, Dialog };
enum class Position { Designed, ScreenCenter, MainFormCenter };
enum class CloseAction { None, Hide, Minimize };

class Form : public WinControl {
public:
    Form();
    ~Form() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // The area inside the frame and below the menu bar; controls are placed in it.
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    // Left, Top, Width and Height of a form are its outer frame. Until a window manager has framed
    // the form, its frame is the designed one for its border style, and a size given then is the
    // framed window's size once the window manager's frame is known.
    void SetBounds(int left, int top, int width, int height) override;
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetTop(int top) override;
    void SetHeight(int height) override;

    // Set before the form is first shown.
    void SetBorderStyle(BorderStyle style);
    // With the Single border: whether the title bar offers minimising and maximising.
    void SetBorderIcons(bool minimize, bool maximize);
    void SetStayOnTop(bool stayOnTop);
    // Applied when the form is first shown.
    void SetPosition(Position position);
    // Pixels of this colour show what lies behind the window.
    void SetTransparentColor(Color color);
    // A bitmap whose bottom-left colour is transparent; without one the form shows the program's.
    void SetIcon(std::string_view bmp);

    bool Visible() const override;
    void SetVisible(bool visible) override;
    void BringToFront();
    bool Active() const;

    // Asks OnCloseQuery, then OnClose; hides the form, or for the main form ends the program.
    // On a modal form it only sets the modal result mrCancel; the modal loop then asks.
    void Close();
    // Shows the form and runs a modal loop until the modal result is set and the close is allowed,
    // or the application is terminated (result mrCancel).
    int ShowModal();
    int ModalResult() const;
    // On a modal form a result other than mrNone ends the modal loop.
    void SetModalResult(int result);
    bool Modal() const;

    std::function<void()> OnShow;
    std::function<void()> OnActivate;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(CloseAction& action)> OnClose;

private:
    bool CloseQuery();
    void CloseModal();
};

}  // namespace ui
