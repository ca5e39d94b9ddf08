#pragma once
// The controls of the class library, each owning its widget. Texts are Windows-1251.
//
// A control is created with its parent (a form, panel, group box or tab sheet) and placed with
// SetBounds in the parent's client coordinates. Handlers are std::function members. A handler that
// the user's action runs is guarded (see Guard); a handler that a change made from code runs (a
// check box set from code, an item selected from code, a click performed from code) runs at once in
// the caller, whose own guard takes what escapes it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace ui {

class WinControl;
class Form;
class PopupMenu;
class ImageList;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual void SetBounds(int left, int top, int width, int height);
    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    void SetLeft(int left);
    virtual void SetTop(int top);
    void SetWidth(int width);
    virtual void SetHeight(int height);

    // The control's own visibility (a control of a hidden form is still Visible).
    virtual bool Visible() const;
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Tooltip text.
    std::string Hint() const;
    void SetHint(const std::string& hint);

    void SetFocus();
    bool Focused() const;

    void SetFont(const std::string& name, int pixelHeight, FontStyles style = 0);
    void SetFontHeight(int pixelHeight);
    int FontHeight() const;
    void SetFontStyle(FontStyles style);
    void SetFontColor(Color color);
    Color FontColor() const;
    void SetColor(Color color);
    Color GetColor() const;
    void SetCursor(Cursor cursor);

    void SetAlign(Align align);
    // Edges of the parent whose distance the control keeps when the parent is resized.
    void SetAnchors(Anchors anchors);
    void SetTabOrder(int order);
    void SetTabStop(bool tabStop);

    void SetPopupMenu(PopupMenu* menu);

    WinControl* Parent() const;
    Form* ParentForm() const;

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(uint16_t& key, ShiftState shift)> OnKeyUp;
    // After the control has handled the release (a check box's mark is already toggled).
    std::function<void(MouseButton button, ShiftState shift, int x, int y)> OnMouseUp;

    struct Impl;
    Impl& impl() const { return *d_; }

protected:
    Control(WinControl* parent, std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

// A control that holds other controls.
class WinControl : public Control {
protected:
    using Control::Control;
};

class Panel : public WinControl {
public:
    enum class Bevel { None, Raised, Lowered };
    explicit Panel(WinControl& parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetBevelOuter(Bevel bevel);
    void SetBorderSingle(bool single);
};

class GroupBox : public WinControl {
public:
    explicit GroupBox(WinControl& parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
};

class Label : public Control {
public:
    explicit Label(WinControl& parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // On by default: the label takes the size of its text.
    void SetAutoSize(bool autoSize);
};

// A line or frame drawn as a bevel.
class Bevel : public Control {
public:
    enum class Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
    explicit Bevel(WinControl& parent);
    void SetShape(Shape shape);
    void SetRaised(bool raised);
};

class Image : public Control {
public:
    explicit Image(WinControl& parent);
    // A picture in any format the platform reads (BMP in practice); false when the bytes are none.
    bool SetPicture(std::string_view bytes);
    void ClearPicture();
    bool HasPicture() const;
    void SetStretch(bool stretch);
    // The picture's bottom-left pixel colour becomes transparent.
    void SetTransparent(bool transparent);
};

class Button : public Control {
public:
    explicit Button(WinControl& parent);
    ~Button() override;
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Sets the form's modal result before OnClick runs.
    void SetModalResult(int result);
    int ModalResult() const;
    // The form's default button: Enter pressed in a control that has no use for it presses this one.
    void SetDefault(bool isDefault);
    // A click performed from code: the form's modal result, then OnClick.
    void Click();

protected:
    Button(WinControl& parent, std::unique_ptr<Impl> impl);
};

// A button with a picture before its caption; the picture's bottom-left pixel colour is transparent.
class BitBtn : public Button {
public:
    explicit BitBtn(WinControl& parent);
    void SetGlyph(std::string_view bmp);
};

class SpeedButton : public Button {
public:
    explicit SpeedButton(WinControl& parent);
    void SetFlat(bool flat);
};

class Edit : public Control {
public:
    explicit Edit(WinControl& parent);
    std::string Text() const;
    void SetText(const std::string& text);
    void Clear() { SetText({}); }
    // Characters, not bytes; 0 is no limit.
    void SetMaxLength(int length);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // 0 shows the text; any other character masks it (shown as the bullet).
    void SetPasswordChar(char mask);
    char PasswordChar() const;
    int SelStart() const;
    void SetSelStart(int position);
};

// A list of texts as the class library's string lists offer it.
class Strings {
public:
    virtual ~Strings() = default;
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    void Add(const std::string& s) { Insert(Count(), s); }
    // Exact comparison; -1 when absent.
    int IndexOf(const std::string& s) const;
    // Every entry followed by CR LF.
    std::string Text() const;
    // One entry per line.
    void SetText(const std::string& text);
};

class Memo : public Control {
public:
    explicit Memo(WinControl& parent);
    ~Memo() override;
    Strings& Lines();
    // The lines separated by CR LF, as the control holds them.
    std::string Text() const;
    void SetText(const std::string& text);
    void Clear() { SetText({}); }
    void SetReadOnly(bool readOnly);
    void SetWordWrap(bool wrap);
    enum class ScrollBars { None, Horizontal, Vertical, Both };
    void SetScrollBars(ScrollBars bars);
    void Undo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection();
    void SelectAll();

private:
    std::unique_ptr<Strings> lines_;
};

class ComboBox : public Control {
public:
    enum class Style { DropDown, DropDownList };
    explicit ComboBox(WinControl& parent, Style style = Style::DropDown);
    ~ComboBox() override;
    Strings& Items();
    std::string Text() const;
    void SetText(const std::string& text);
    // Empties the text and the list.
    void Clear();
    int ItemIndex() const;
    // Selecting an entry puts it into the text; -1 selects nothing.
    void SetItemIndex(int index);
    void SetMaxLength(int length);
    int SelStart() const;
    void SetSelStart(int position);
    // OnClick runs when the user chooses an entry from the list.

private:
    std::unique_ptr<Strings> items_;
};

class CheckBox : public Control {
public:
    explicit CheckBox(WinControl& parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    // OnClick runs on every change of the mark, whether the user or the code made it.
    void SetChecked(bool checked);
};

class RadioButton : public Control {
public:
    explicit RadioButton(WinControl& parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    // Radio buttons of one parent form a group. Becoming checked, from the user or the code, runs
    // OnClick; the siblings are unchecked without their handlers.
    void SetChecked(bool checked);
};

}  // namespace ui
