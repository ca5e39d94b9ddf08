/*
 * Wraps Qt widgets as the class library's controls. Each control owns an Impl that a Make function
 * fills with a new widget under the parent's client widget and with per-control settings;
 * Control's constructor then links the Impl back to the control and its parent and hands it to
 * detail::Attach. Setters forward to the widget, and a change to an aligned control makes the
 * parent realign. Text goes to Qt with LF line ends and comes back with CR LF. Widget signals run
 * OnClick inside Guard, while SetChecked runs it directly; memo lines and combo items are reached
 * through Strings.
 */
#include "platform/ui/Controls.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"

namespace ui {

using detail::Q;
using detail::S;

namespace {

// Qt's text widgets break lines at LF alone, the class library at CR LF; each CR LF becomes LF,
// and a lone CR is left as it is.
QString Lf(const std::string& text) { return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
// Every LF becomes CR LF, so text whose line ends were all CR LF reads back as it was set.
std::string CrLf(const QString& text) { return S(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))); }

}  // namespace

// ---- Control

Control::Control(WinControl* parent, std::unique_ptr<Impl> impl) : d_(std::move(impl)) {
    // Both links are filled in before detail::Attach is handed the Impl.
    d_->self = this;
    d_->parent = parent;
    detail::Attach(*d_);
}

// The control leaves its parent's children list, so SetTabOrder's walk over the siblings no longer
// reaches it; deleting the widget also deletes the Qt widgets created inside it.
Control::~Control() {
    if (d_->parent) {
        auto& siblings = d_->parent->impl().children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    delete d_->widget.data();
}

// After the widget moves, the Impl records the new place (RememberGaps) and realigns its own
// contents; an aligned control also makes its parent realign, as SetVisible and SetAlign do.
void Control::SetBounds(int left, int top, int width, int height) {
    d_->widget->setGeometry(left, top, width, height);
    d_->RememberGaps();
    d_->Realign();
    if (d_->align != Align::None && d_->parent) d_->parent->impl().Realign();
}

int Control::Left() const { return d_->widget->x(); }
int Control::Top() const { return d_->widget->y(); }
int Control::Width() const { return d_->widget->width(); }
int Control::Height() const { return d_->widget->height(); }
// Each single-edge setter goes through SetBounds with the other three values as they are, so it
// takes the same realign steps.
void Control::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void Control::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void Control::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void Control::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

// isHidden rather than isVisible: the control reports its own flag even while its form is not
// shown yet.
bool Control::Visible() const { return !d_->widget->isHidden(); }

void Control::SetVisible(bool visible) {
    d_->widget->setVisible(visible);
    if (d_->align != Align::None && d_->parent) d_->parent->impl().Realign();
}

// Qt sets WA_ForceDisabled only for the widget's own setEnabled(false), so a control inside a
// disabled container still reports its own setting.
bool Control::Enabled() const { return !d_->widget->testAttribute(Qt::WA_ForceDisabled); }
void Control::SetEnabled(bool enabled) { d_->widget->setEnabled(enabled); }

std::string Control::Hint() const { return S(d_->widget->toolTip()); }
void Control::SetHint(const std::string& hint) { d_->widget->setToolTip(Q(hint)); }

// The focus goes to keyTarget, which need not be the widget itself.
void Control::SetFocus() { d_->keyTarget->setFocus(Qt::OtherFocusReason); }

// Follows focusProxy links from the window's focus widget; true when any of them is keyTarget, and
// never for a control without one.
bool Control::Focused() const {
    QWidget* target = d_->keyTarget;
    if (!target) return false;
    // A control's inner editor (a date picker's) may hold the focus on the control's behalf.
    for (QWidget* w = target->window()->focusWidget(); w; w = w->focusProxy())
        if (w == target) return true;
    return false;
}

// Family and pixel height change on a copy of the widget's font; SetFontStyle then sets all three
// style attributes, so a bit left out of style clears that attribute.
void Control::SetFont(const std::string& name, int pixelHeight, FontStyles style) {
    QFont font = d_->widget->font();
    font.setFamily(Q(name));
    font.setPixelSize(pixelHeight);
    d_->widget->setFont(font);
    SetFontStyle(style);
}

// Only the pixel height changes; family and style stay.
void Control::SetFontHeight(int pixelHeight) {
    QFont font = d_->widget->font();
    font.setPixelSize(pixelHeight);
    d_->widget->setFont(font);
}

// pixelSize gives -1 when the font's size is held in points.
int Control::FontHeight() const { return d_->widget->font().pixelSize(); }

// Only bold, italic and underline are read from style; an auto-sizing label is resized, since a
// changed face can change the text's width.
void Control::SetFontStyle(FontStyles style) {
    QFont font = d_->widget->font();
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    d_->widget->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(d_->widget.data()); label && label->property("autoSize").toBool())
        label->adjustSize();
}

// The same colour goes to WindowText, Text and ButtonText, so labels, edit boxes and buttons all
// use it; fontColor keeps the Color value that FontColor returns.
void Control::SetFontColor(Color color) {
    d_->fontColor = color;
    QPalette palette = d_->widget->palette();
    const QColor c = detail::ToQColor(color);
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    d_->widget->setPalette(palette);
}

Color Control::FontColor() const { return d_->fontColor; }

// Paints the palette role held in colorRole, Base for the edit, memo and combo boxes;
// autoFillBackground makes the widget fill its background with it.
void Control::SetColor(Color color) {
    d_->color = color;
    d_->colorSet = true;
    QPalette palette = d_->widget->palette();
    palette.setColor(d_->colorRole, detail::ToQColor(color));
    d_->widget->setPalette(palette);
    d_->widget->setAutoFillBackground(true);
}

// Before any SetColor, the system colour is reported: clWindow for a control painted on Base,
// clBtnFace for the others.
Color Control::GetColor() const { return d_->colorSet ? d_->color : (d_->colorRole == QPalette::Base ? clWindow : clBtnFace); }

// Any cursor other than HandPoint becomes the arrow.
void Control::SetCursor(Cursor cursor) {
    d_->widget->setCursor(cursor == Cursor::HandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Control::SetAlign(Align align) {
    d_->align = align;
    if (d_->parent) d_->parent->impl().Realign();
}

// The gaps are recorded again at once, from the control's present place.
void Control::SetAnchors(Anchors anchors) {
    d_->anchors = anchors;
    d_->RememberGaps();
}

// Orders the siblings with a non-negative tabOrder by that number, stable so equal numbers keep
// their order in the children list, and chains their key targets pair by pair. E.g. orders 2, 0, 1
// on A, B, C chain B, C, A. Siblings with a negative order stay out of the chain; a control
// without a parent only stores the number.
void Control::SetTabOrder(int order) {
    d_->tabOrder = order;
    if (!d_->parent) return;
    std::vector<Control*> ordered;
    for (Control* c : d_->parent->impl().children)
        if (c->d_->tabOrder >= 0) ordered.push_back(c);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](Control* a, Control* b) { return a->d_->tabOrder < b->d_->tabOrder; });
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->d_->keyTarget, ordered[i]->d_->keyTarget);
}

// A control that is no tab stop keeps ClickFocus: a click still focuses it, Tab passes it by.
void Control::SetTabStop(bool tabStop) { d_->keyTarget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus); }

void Control::SetPopupMenu(PopupMenu* menu) { d_->popup = menu; }

WinControl* Control::Parent() const { return d_->parent; }

// Walks the parent links to the top control; null when that top control is not a Form.
Form* Control::ParentForm() const {
    const Control* c = this;
    while (c->d_->parent) c = c->d_->parent;
    return dynamic_cast<Form*>(const_cast<Control*>(c));
}

// ---- containers

namespace {

// The widget is set as its own client; Label and Bevel use the same setup and set client back to
// null.
std::unique_ptr<Control::Impl> MakeContainer(QWidget* widget) {
    auto d = std::make_unique<Control::Impl>();
    d->widget = widget;
    d->client = widget;
    return d;
}

}  // namespace

// A QLabel is a QFrame, so one widget gives the panel both a centred caption and a bevel, and
// SetBevelOuter casts it to QFrame.
Panel::Panel(WinControl& parent) : WinControl(&parent, MakeContainer(new QLabel(detail::ClientOf(parent)))) {
    auto* label = static_cast<QLabel*>(d_->widget.data());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    SetBevelOuter(Bevel::Raised);
}

std::string Panel::Caption() const { return S(static_cast<QLabel*>(d_->widget.data())->text()); }
void Panel::SetCaption(const std::string& caption) { static_cast<QLabel*>(d_->widget.data())->setText(Lf(caption)); }

// Raised and Lowered draw a one-pixel panel frame, None draws no frame.
void Panel::SetBevelOuter(Bevel bevel) {
    auto* frame = static_cast<QFrame*>(d_->widget.data());
    switch (bevel) {
    case Bevel::None: frame->setFrameStyle(QFrame::NoFrame); break;
    case Bevel::Raised: frame->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    case Bevel::Lowered: frame->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    }
    frame->setLineWidth(1);
}

// Only true changes the frame, to a plain box; false leaves the frame as the bevel set it.
void Panel::SetBorderSingle(bool single) {
    if (single) static_cast<QFrame*>(d_->widget.data())->setFrameStyle(QFrame::Box | QFrame::Plain);
}

GroupBox::GroupBox(WinControl& parent) : WinControl(&parent, MakeContainer(new QGroupBox(detail::ClientOf(parent)))) {}

std::string GroupBox::Caption() const { return S(static_cast<QGroupBox*>(d_->widget.data())->title()); }
void GroupBox::SetCaption(const std::string& caption) { static_cast<QGroupBox*>(d_->widget.data())->setTitle(Q(caption)); }

// ---- Label

namespace {

// A label that is a tab stop serves as a link: it shows the focus and takes Space and Enter as a click.
class LabelWidget : public QLabel {
public:
    LabelWidget(QWidget* parent, Label& label) : QLabel(parent), label_(label) {}

protected:
    // Acts only when the label takes focus by Tab, as SetTabStop(true) gives it; Space without
    // modifiers, or a key IsEnter accepts, runs OnClick inside Guard and goes no further. Any
    // other key goes to QLabel.
    void keyPressEvent(QKeyEvent* event) override {
        const bool space = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
        if ((focusPolicy() & Qt::TabFocus) && (space || detail::IsEnter(*event))) {
            Label* label = &label_;
            Guard([label] {
                if (label->OnClick) label->OnClick();
            });
            return;
        }
        QLabel::keyPressEvent(event);
    }

    // QLabel draws no focus cue of its own; a focused label gets the style's focus rectangle over
    // its whole area after the normal painting.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        QStyleOptionFocusRect cue;
        cue.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &cue, &painter, this);
    }

private:
    Label& label_;
};

QLabel* LabelOf(const Control::Impl& d) { return static_cast<QLabel*>(d.widget.data()); }

}  // namespace

Label::Label(WinControl& parent) : Control(&parent, MakeContainer(new LabelWidget(detail::ClientOf(parent), *this))) {
    d_->client = nullptr;
    QLabel* label = LabelOf(*d_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // autoSize is a dynamic Qt property that SetCaption, SetAutoSize and Control::SetFontStyle
    // read to resize the label to its text; a new label starts auto-sized.
    label->setProperty("autoSize", true);
}

// CrLf turns Qt's LF line ends back into CR LF, so a caption set with CR LF reads back unchanged.
std::string Label::Caption() const { return CrLf(LabelOf(*d_)->text()); }

void Label::SetCaption(const std::string& caption) {
    QLabel* label = LabelOf(*d_);
    label->setText(Lf(caption));
    // The label is resized after the text changes, so an auto-sizing label fits the new text.
    if (label->property("autoSize").toBool()) label->adjustSize();
}

// Switching auto-size off keeps the present size; switching it on resizes at once.
void Label::SetAutoSize(bool autoSize) {
    LabelOf(*d_)->setProperty("autoSize", autoSize);
    if (autoSize) LabelOf(*d_)->adjustSize();
}

// ---- Bevel

Bevel::Bevel(WinControl& parent) : Control(&parent, MakeContainer(new QFrame(detail::ClientOf(parent)))) {
    d_->client = nullptr;
    d_->mouseClick = false;
    // The new frame's shadow is not yet Raised, so SetShape picks Sunken and a new bevel starts as
    // a sunken box.
    SetShape(Shape::Box);
}

// Keeps the frame's raised or sunken shadow and changes only the shape, any shadow but Raised
// counting as Sunken. Box and Frame draw alike, TopLine and BottomLine are one horizontal line,
// LeftLine and RightLine one vertical line.
void Bevel::SetShape(Shape shape) {
    auto* frame = static_cast<QFrame*>(d_->widget.data());
    const int shadow = frame->frameShadow() == QFrame::Raised ? QFrame::Raised : QFrame::Sunken;
    switch (shape) {
    case Shape::Box:
    case Shape::Frame: frame->setFrameStyle(QFrame::Box | shadow); break;
    case Shape::TopLine:
    case Shape::BottomLine: frame->setFrameStyle(QFrame::HLine | shadow); break;
    case Shape::LeftLine:
    case Shape::RightLine: frame->setFrameStyle(QFrame::VLine | shadow); break;
    }
}

void Bevel::SetRaised(bool raised) {
    static_cast<QFrame*>(d_->widget.data())->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

// ---- Image

namespace {

// The loaded image is kept apart from the label's pixmap, so the pixmap and its mask can be
// rebuilt whenever Transparent changes.
struct ImageImpl : Control::Impl {
    QImage image;
    bool transparent = false;

    // A null image clears the label. Otherwise the pixmap is rebuilt from image each time, and
    // with transparent set it gets the mask MaskOf builds from the colour of the bottom-left
    // pixel.
    void Refresh() {
        auto* label = static_cast<QLabel*>(widget.data());
        if (image.isNull()) {
            label->clear();
            return;
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        if (transparent) pixmap.setMask(detail::MaskOf(pixmap, image.pixelColor(0, image.height() - 1)));
        label->setPixmap(pixmap);
    }
};

std::unique_ptr<Control::Impl> MakeImage(WinControl& parent) {
    auto d = std::make_unique<ImageImpl>();
    auto* label = new QLabel(detail::ClientOf(parent));
    // The picture sits at the label's top-left corner unless SetStretch scales it to fill the
    // label.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->widget = label;
    return d;
}

}  // namespace

Image::Image(WinControl& parent) : Control(&parent, MakeImage(parent)) {}

// loadFromData tells the format from the bytes. On failure the image is emptied rather than kept,
// so a bad picture leaves the control blank; the result tells whether loading worked.
bool Image::SetPicture(std::string_view bytes) {
    auto& d = static_cast<ImageImpl&>(*d_);
    QImage image;
    const bool ok = image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    d.image = ok ? image : QImage();
    d.Refresh();
    return ok;
}

void Image::ClearPicture() {
    auto& d = static_cast<ImageImpl&>(*d_);
    d.image = QImage();
    d.Refresh();
}

bool Image::HasPicture() const { return !static_cast<ImageImpl&>(*d_).image.isNull(); }

void Image::SetStretch(bool stretch) { static_cast<QLabel*>(d_->widget.data())->setScaledContents(stretch); }

void Image::SetTransparent(bool transparent) {
    auto& d = static_cast<ImageImpl&>(*d_);
    d.transparent = transparent;
    d.Refresh();
}

// ---- buttons

namespace {

// modalResult goes to the parent form on a click when setsModalResult is true; speed buttons pass
// false, so their clicks leave the form's modal result alone.
struct ButtonImpl : Control::Impl {
    int modalResult = mrNone;
    bool setsModalResult = true;
};

QAbstractButton* ButtonOf(const Control::Impl& d) { return static_cast<QAbstractButton*>(d.widget.data()); }

std::unique_ptr<Control::Impl> MakeButton(QAbstractButton* button, bool setsModalResult) {
    auto d = std::make_unique<ButtonImpl>();
    d->widget = button;
    d->mouseClick = false;
    d->enterClicks = true;
    d->setsModalResult = setsModalResult;
    return d;
}

// Every clicked signal, by mouse or key, goes through Button::Click inside Guard, so an exception
// from the handler is shown in the error box; the widget is the connection's context, so the
// connection ends with it.
void WireClick(Button* button, QAbstractButton* widget) {
    QObject::connect(widget, &QAbstractButton::clicked, widget, [button] { Guard([button] { button->Click(); }); });
}

}  // namespace

Button::Button(WinControl& parent) : Button(parent, MakeButton(new QPushButton(detail::ClientOf(parent)), true)) {}

Button::Button(WinControl& parent, std::unique_ptr<Impl> impl) : Control(&parent, std::move(impl)) {
    WireClick(this, ButtonOf(*d_));
}

// Takes this button out of the form's defaultButton, so the form keeps no pointer to a destroyed
// button.
Button::~Button() { SetDefault(false); }

std::string Button::Caption() const { return S(ButtonOf(*d_)->text()); }
void Button::SetCaption(const std::string& caption) { ButtonOf(*d_)->setText(Q(caption)); }
void Button::SetModalResult(int result) { static_cast<ButtonImpl&>(*d_).modalResult = result; }
int Button::ModalResult() const { return static_cast<ButtonImpl&>(*d_).modalResult; }

// The form holds one default button: setting replaces the form's pointer, clearing resets it only
// when it points at this button. A QPushButton's own default flag follows; a QToolButton has none.
void Button::SetDefault(bool isDefault) {
    Form* form = ParentForm();
    if (!form) return;
    Button*& current = static_cast<FormImpl&>(form->impl()).defaultButton;
    if (isDefault) current = this;
    else if (current == this) current = nullptr;
    if (auto* push = qobject_cast<QPushButton*>(ButtonOf(*d_))) push->setDefault(isDefault);
}

// For a button with setsModalResult the form's modal result is set first, mrNone included, and
// OnClick runs after it.
void Button::Click() {
    auto& d = static_cast<ButtonImpl&>(*d_);
    if (d.setsModalResult)
        if (Form* form = ParentForm()) form->SetModalResult(d.modalResult);
    if (OnClick) OnClick();
}

BitBtn::BitBtn(WinControl& parent) : Button(parent, MakeButton(new QPushButton(detail::ClientOf(parent)), true)) {}

// The icon is shown at the bitmap's own size; PixmapFrom is called with true, as
// Application::SetIcon calls it.
void BitBtn::SetGlyph(std::string_view bmp) {
    const QPixmap pixmap = detail::PixmapFrom(bmp, true);
    ButtonOf(*d_)->setIcon(QIcon(pixmap));
    ButtonOf(*d_)->setIconSize(pixmap.size());
}

// A tool button with its text beside the icon; it passes false, so its click does not set the
// form's modal result.
SpeedButton::SpeedButton(WinControl& parent)
    : Button(parent, MakeButton(new QToolButton(detail::ClientOf(parent)), false)) {
    static_cast<QToolButton*>(d_->widget.data())->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tab stop, so that what it does is in reach of the keyboard too; a click leaves the focus where
    // it is.
    d_->widget->setFocusPolicy(Qt::TabFocus);
}

// An auto-raised tool button draws its frame only while the mouse is over it.
void SpeedButton::SetFlat(bool flat) { static_cast<QToolButton*>(d_->widget.data())->setAutoRaise(flat); }

// ---- Edit

namespace {
QLineEdit* LineOf(const Control::Impl& d) { return static_cast<QLineEdit*>(d.widget.data()); }

// colorRole Base makes SetColor paint the entry area and GetColor report clWindow before any
// SetColor.
std::unique_ptr<Control::Impl> MakeEdit(WinControl& parent) {
    auto d = std::make_unique<Control::Impl>();
    d->widget = new QLineEdit(detail::ClientOf(parent));
    d->colorRole = QPalette::Base;
    d->mouseClick = false;
    return d;
}
}  // namespace

Edit::Edit(WinControl& parent) : Control(&parent, MakeEdit(parent)) {}

std::string Edit::Text() const { return S(LineOf(*d_)->text()); }
void Edit::SetText(const std::string& text) {
    LineOf(*d_)->setText(Q(text));
    // As the system's edit box: the caret before the first character, so a long text shows its start.
    LineOf(*d_)->setCursorPosition(0);
}
// Zero or less means no limit of its own and maps to 32767, QLineEdit's default maximum.
void Edit::SetMaxLength(int length) { LineOf(*d_)->setMaxLength(length > 0 ? length : 32767); }
bool Edit::ReadOnly() const { return LineOf(*d_)->isReadOnly(); }
void Edit::SetReadOnly(bool readOnly) { LineOf(*d_)->setReadOnly(readOnly); }

// Any nonzero mask turns on password echo, drawn with the style's password character rather than
// mask; mask is kept as an unsigned byte in a dynamic property for PasswordChar.
void Edit::SetPasswordChar(char mask) {
    LineOf(*d_)->setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
    LineOf(*d_)->setProperty("passwordChar", static_cast<int>(static_cast<unsigned char>(mask)));
}

// 0 until SetPasswordChar has run, since a missing property converts to 0.
char Edit::PasswordChar() const { return static_cast<char>(LineOf(*d_)->property("passwordChar").toInt()); }
// The caret position serves as the selection start.
int Edit::SelStart() const { return LineOf(*d_)->cursorPosition(); }
void Edit::SetSelStart(int position) { LineOf(*d_)->setCursorPosition(position); }

// ---- Strings

int Strings::IndexOf(const std::string& s) const {
    // Linear search through Get for the first exact, case-sensitive match; -1 when there is none.
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == s) return i;
    return -1;
}

// Reads every line through Get and joins them with CR LF after each, the last one included.
std::string Strings::Text() const {
    std::vector<std::string> lines;
    for (int i = 0; i < Count(); ++i) lines.push_back(Get(i));
    return text::LinesText(lines);
}

// Clears and then adds each line from SplitLines, so CR, LF and CR LF all break lines and a final
// line end adds no empty entry.
void Strings::SetText(const std::string& text) {
    Clear();
    for (const std::string& line : text::SplitLines(text)) Add(line);
}

// ---- Memo

namespace {

QPlainTextEdit* MemoOf(const Control::Impl& d) { return static_cast<QPlainTextEdit*>(d.widget.data()); }

// A memo's lines: a trailing empty line is not counted; an entry inserted at a line goes before it.
class MemoLines : public Strings {
public:
    explicit MemoLines(QPlainTextEdit* edit) : edit_(edit) {}

    // The document always has at least one block, and text ending in LF has an empty last block,
    // which is left out. E.g. "a\nb\n" has blocks a, b and an empty one and counts 2; an empty
    // memo counts 0.
    int Count() const override {
        QTextDocument* doc = edit_->document();
        int n = doc->blockCount();
        if (doc->lastBlock().text().isEmpty()) --n;
        return n;
    }

    // An index past the end gives an invalid block, whose text is empty.
    std::string Get(int index) const override { return S(edit_->document()->findBlockByNumber(index).text()); }

    // Inside the document, the text and an LF go in at the start of block index, pushing that line
    // down; at or past the block count, an LF and the text are appended. E.g. "a\n" has an empty
    // block 1, so Insert(1, "b") gives "a\nb\n"; "a" gets "\nb" appended. Lf turns a CR LF inside
    // s into further lines.
    void Insert(int index, const std::string& s) override {
        QTextDocument* doc = edit_->document();
        QTextCursor cursor(doc);
        if (index < doc->blockCount()) {
            cursor.setPosition(doc->findBlockByNumber(index).position());
            cursor.insertText(Lf(s) + QLatin1Char('\n'));
        } else {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QLatin1Char('\n') + Lf(s));
        }
    }

    void Delete(int index) override {
        QTextBlock block = edit_->document()->findBlockByNumber(index);
        if (!block.isValid()) return;
        QTextCursor cursor(block);
        // Selects from the block's start to the next block's start, so the line goes together with
        // its LF.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        // On the last block NextBlock cannot move; the selection then runs to the block's end,
        // removing the line's text but not the LF before it.
        if (cursor.position() == block.position()) cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    void Clear() override { edit_->clear(); }

private:
    QPlainTextEdit* edit_;
};

std::unique_ptr<Control::Impl> MakeMemo(WinControl& parent) {
    auto d = std::make_unique<Control::Impl>();
    auto* edit = new QPlainTextEdit(detail::ClientOf(parent));
    // Tab goes on to the next control, as in the system's memo.
    edit->setTabChangesFocus(true);
    d->widget = edit;
    // A QPlainTextEdit gets its mouse events on its viewport, so mouseTarget is set to the
    // viewport rather than to the edit itself.
    d->mouseTarget = edit->viewport();
    d->colorRole = QPalette::Base;
    d->mouseClick = false;
    return d;
}

}  // namespace

// lines_ is built after Control's constructor has made the widget whose pointer MemoLines keeps.
Memo::Memo(WinControl& parent)
    : Control(&parent, MakeMemo(parent)), lines_(std::make_unique<MemoLines>(MemoOf(*d_))) {}

Memo::~Memo() = default;

Strings& Memo::Lines() { return *lines_; }
std::string Memo::Text() const { return CrLf(MemoOf(*d_)->toPlainText()); }
// setPlainText also clears the undo history, so Undo cannot bring back the text that was replaced.
void Memo::SetText(const std::string& text) { MemoOf(*d_)->setPlainText(Lf(text)); }
void Memo::SetReadOnly(bool readOnly) {
    MemoOf(*d_)->setReadOnly(readOnly);
    // A memo that cannot be edited is read with the mouse; Tab passes it by.
    MemoOf(*d_)->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
}

void Memo::SetWordWrap(bool wrap) {
    MemoOf(*d_)->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// The bars are always shown or always hidden, never shown only as needed; None turns both off.
void Memo::SetScrollBars(ScrollBars bars) {
    QPlainTextEdit* edit = MemoOf(*d_);
    const bool h = bars == ScrollBars::Horizontal || bars == ScrollBars::Both;
    const bool v = bars == ScrollBars::Vertical || bars == ScrollBars::Both;
    edit->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void Memo::Undo() { MemoOf(*d_)->undo(); }
void Memo::CutToClipboard() { MemoOf(*d_)->cut(); }
void Memo::CopyToClipboard() { MemoOf(*d_)->copy(); }
void Memo::PasteFromClipboard() { MemoOf(*d_)->paste(); }
// textCursor returns a copy, but one that works on the memo's document, so removing its selection
// edits the memo.
void Memo::ClearSelection() { MemoOf(*d_)->textCursor().removeSelectedText(); }
void Memo::SelectAll() { MemoOf(*d_)->selectAll(); }

// ---- ComboBox

namespace {

QComboBox* ComboOf(const Control::Impl& d) { return static_cast<QComboBox*>(d.widget.data()); }

// The list of a combo box. Changing it leaves the text of an editable box and the selection of an
// unselected box as they were.
class ComboItems : public Strings {
public:
    explicit ComboItems(QComboBox* combo) : combo_(combo) {}

    int Count() const override { return combo_->count(); }
    std::string Get(int index) const override { return S(combo_->itemText(index)); }

    void Insert(int index, const std::string& s) override {
        Keep([&] { combo_->insertItem(index, Q(s)); });
    }

    void Delete(int index) override {
        Keep([&] { combo_->removeItem(index); });
    }

    // Clear goes straight to QComboBox::clear, outside Keep.
    void Clear() override { combo_->clear(); }

private:
    // Records the index and text first. Inserting into an empty list makes QComboBox select the
    // first item, so an unselected box is set back to -1; an editable box gets back its edit text,
    // which a change of current item would replace. A selected box keeps whatever index Qt moves
    // it to.
    template <class F>
    void Keep(F change) {
        const int index = combo_->currentIndex();
        const QString text = combo_->currentText();
        change();
        if (index == -1 && combo_->currentIndex() != -1) combo_->setCurrentIndex(-1);
        if (combo_->isEditable()) combo_->setEditText(text);
    }

    QComboBox* combo_;
};

std::unique_ptr<Control::Impl> MakeCombo(WinControl& parent, ComboBox::Style style) {
    auto d = std::make_unique<Control::Impl>();
    auto* combo = new QComboBox(detail::ClientOf(parent));
    d->widget = combo;
    // DropDown is editable: NoInsert keeps Enter from adding the typed text to the list, and with
    // no completer typing is not completed from the items. Other styles give a plain list box.
    if (style == ComboBox::Style::DropDown) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        // Keys reach the combo box, which has the focus and hands them to its line edit without
        // passing the line edit's filters; the mouse reaches the line edit.
        d->mouseTarget = combo->lineEdit();
    }
    combo->setDuplicatesEnabled(true);
    d->colorRole = QPalette::Base;
    d->mouseClick = false;
    return d;
}

}  // namespace

ComboBox::ComboBox(WinControl& parent, Style style)
    : Control(&parent, MakeCombo(parent, style)), items_(std::make_unique<ComboItems>(ComboOf(*d_))) {
    ComboBox* self = this;
    // activated is emitted only when the user picks an entry, not when code sets the index, so
    // OnClick runs for the user's choices only, inside Guard.
    QObject::connect(ComboOf(*d_), &QComboBox::activated, ComboOf(*d_), [self] {
        Guard([self] {
            if (self->OnClick) self->OnClick();
        });
    });
}

ComboBox::~ComboBox() = default;

Strings& ComboBox::Items() { return *items_; }
std::string ComboBox::Text() const { return S(ComboOf(*d_)->currentText()); }

// An editable box takes the text as typed and selects nothing. Otherwise the item with exactly
// this text, case-sensitive, is selected; with no such item findText gives -1 and the box is left
// unselected.
void ComboBox::SetText(const std::string& text) {
    QComboBox* combo = ComboOf(*d_);
    if (combo->isEditable()) combo->setEditText(Q(text));
    else combo->setCurrentIndex(combo->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Empties the list and then the edit text; Items().Clear empties the list alone.
void ComboBox::Clear() {
    ComboOf(*d_)->clear();
    ComboOf(*d_)->clearEditText();
}

int ComboBox::ItemIndex() const { return ComboOf(*d_)->currentIndex(); }
void ComboBox::SetItemIndex(int index) { ComboOf(*d_)->setCurrentIndex(index); }

// Only an editable box has a line edit, so on the others nothing happens; zero or less means
// 32767, as for Edit.
void ComboBox::SetMaxLength(int length) {
    if (QLineEdit* line = ComboOf(*d_)->lineEdit()) line->setMaxLength(length > 0 ? length : 32767);
}

int ComboBox::SelStart() const {
    QLineEdit* line = ComboOf(*d_)->lineEdit();
    // A box without a line edit reports 0.
    return line ? line->cursorPosition() : 0;
}

void ComboBox::SetSelStart(int position) {
    if (QLineEdit* line = ComboOf(*d_)->lineEdit()) line->setCursorPosition(position);
}

// ---- CheckBox and RadioButton

namespace {

// SetChecked raises fromCode around setChecked, so the toggled slot skips OnClick, and then runs
// OnClick itself outside Guard, so an exception from the handler reaches SetChecked's caller.
struct CheckImpl : Control::Impl {
    bool fromCode = false;  // the change being made is the code's, whose caller runs the handler
};

template <class W>
std::unique_ptr<Control::Impl> MakeCheck(WinControl& parent) {
    auto d = std::make_unique<CheckImpl>();
    d->widget = new W(detail::ClientOf(parent));
    d->mouseClick = false;
    return d;
}

}  // namespace

CheckBox::CheckBox(WinControl& parent) : Control(&parent, MakeCheck<QCheckBox>(parent)) {
    CheckBox* self = this;
    auto* box = static_cast<QCheckBox*>(d_->widget.data());
    // toggled fires on each change of the checked state, by click, key or code; only a change not
    // made through SetChecked runs OnClick here.
    QObject::connect(box, &QAbstractButton::toggled, box, [self](bool) {
        if (static_cast<CheckImpl&>(self->impl()).fromCode || !self->OnClick) return;
        Guard([self] { self->OnClick(); });
    });
}

std::string CheckBox::Caption() const { return S(ButtonOf(*d_)->text()); }
void CheckBox::SetCaption(const std::string& caption) { ButtonOf(*d_)->setText(Q(caption)); }
bool CheckBox::Checked() const { return ButtonOf(*d_)->isChecked(); }

void CheckBox::SetChecked(bool checked) {
    auto& d = static_cast<CheckImpl&>(*d_);
    // Setting the state the box already has does nothing, and no handler runs.
    if (ButtonOf(d)->isChecked() == checked) return;
    d.fromCode = true;
    ButtonOf(d)->setChecked(checked);
    d.fromCode = false;
    if (OnClick) OnClick();
}

// Qt makes radios in the same parent widget auto-exclusive, so checking one unchecks the others.
RadioButton::RadioButton(WinControl& parent) : Control(&parent, MakeCheck<QRadioButton>(parent)) {
    RadioButton* self = this;
    auto* radio = static_cast<QRadioButton*>(d_->widget.data());
    // toggled(true) only: a click would run the handler a second time.
    QObject::connect(radio, &QAbstractButton::toggled, radio, [self](bool checked) {
        if (!checked || static_cast<CheckImpl&>(self->impl()).fromCode || !self->OnClick) return;
        Guard([self] { self->OnClick(); });
    });
}

std::string RadioButton::Caption() const { return S(ButtonOf(*d_)->text()); }
void RadioButton::SetCaption(const std::string& caption) { ButtonOf(*d_)->setText(Q(caption)); }
bool RadioButton::Checked() const { return ButtonOf(*d_)->isChecked(); }

// Unchecking runs no OnClick. Checking runs it after the group has unchecked the former choice,
// whose toggled(false) runs nothing.
void RadioButton::SetChecked(bool checked) {
    auto& d = static_cast<CheckImpl&>(*d_);
    QAbstractButton* radio = ButtonOf(d);
    if (radio->isChecked() == checked) return;
    if (!checked) {
        // The group would refuse to leave no radio checked.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
        return;
    }
    d.fromCode = true;
    radio->setChecked(true);
    d.fromCode = false;
    if (OnClick) OnClick();
}

}  // namespace ui
