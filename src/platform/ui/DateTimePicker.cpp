#include "platform/ui/DateTimePicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "platform/text/YearWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

namespace {

struct PickerImpl : Control::Impl {
    double timeOfDay = 0;  // fraction of a day
    bool fromCode = false;
};

// F4, Alt+Down and Alt+Up open the drop-down calendar and close it again.
bool IsDropKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F4) return modifiers == Qt::NoModifier;
    return (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up) && modifiers == Qt::AltModifier;
}

bool OnDropButton(QDateEdit& edit, QPoint at) {
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    return edit.style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, at, &edit) == QStyle::SC_ComboBoxArrow;
}

// The drop-down calendar. Qt's own writes every day the user passes over into the picker and keeps
// it on Escape; this one takes a day only on Enter or a click.
class CalendarPopup : public QWidget {
public:
    explicit CalendarPopup(QDateEdit& edit) : QWidget(&edit, Qt::Popup), edit_(edit) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        calendar_ = new QCalendarWidget(this);
        calendar_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(calendar_);
        setFocusProxy(calendar_);
        const auto take = [this](QDate date) { Take(date); };
        QObject::connect(calendar_, &QCalendarWidget::activated, this, take);
        QObject::connect(calendar_, &QCalendarWidget::clicked, this, take);
        for (QWidget* w : calendar_->findChildren<QWidget*>()) w->installEventFilter(this);
    }

    void Open() {
        calendar_->setDateRange(edit_.minimumDate(), edit_.maximumDate());
        calendar_->setSelectedDate(edit_.date());
        resize(sizeHint());
        // Under the picker, or above it where the screen ends below.
        const QRect screen = edit_.screen()->availableGeometry();
        const QPoint top = edit_.mapToGlobal(QPoint(0, 0));
        int y = top.y() + edit_.height();
        if (y + height() > screen.bottom() && top.y() - height() >= screen.top()) y = top.y() - height();
        const int x = std::clamp(top.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - width()));
        move(x, y);
        show();
        calendar_->setFocus(Qt::PopupFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsDropKey(*key) || (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)) {
                close();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press on the picker's button closes the calendar; it must not open it again.
        if (OnDropButton(edit_, edit_.mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        QWidget::mousePressEvent(event);
    }

private:
    void Take(QDate date) {
        close();
        edit_.setDate(date);
    }

    QDateEdit& edit_;
    QCalendarWidget* calendar_ = nullptr;
};

// The digit of a key that types one, else -1.
int DigitOf(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.size() != 1 || !text[0].isDigit() || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return -1;
    return text[0].digitValue();
}

// Shift, Ctrl, Alt and the like, pressed on their own.
bool IsModifierKey(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta: return true;
    default: return false;
    }
}

// One tab stop, as the system's date picker: Tab leaves it from any field, Left and Right go from
// field to field.
//
// Digits typed go into the day, month and year in turn, each field moving on to the next once it can
// take no more. The date typed is shown as it grows and becomes the value when the year has its four
// digits or when any other key, a click or the focus leaving ends the typing; a year of one or two
// digits is then read through the regional two-digit window. So a day that the shown month lacks
// waits for the month typed after it. What is then no date is dropped with a beep and the value
// shows again: it never becomes another date.
class PickerEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    // However the focus comes in (Tab, Shift+Tab, the window's showing or activation), typing starts
    // at the day, so a date typed whole is the date typed; a click or the calendar leaves the part
    // chosen.
    void focusInEvent(QFocusEvent* event) override {
        QDateEdit::focusInEvent(event);
        if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
            setSelectedSection(DaySection);
    }

    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::FocusOut:
        case QEvent::Hide:
            EndTyping();
            break;
        default:
            break;
        }
        return QDateEdit::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !OnDropButton(*this, event->position().toPoint())) {
            QDateEdit::mousePressEvent(event);
            return;
        }
        event->accept();
        Drop();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (const int digit = DigitOf(*event); digit >= 0 && !isReadOnly()) {
            Type(digit);
            return;
        }
        if (!IsModifierKey(*event)) EndTyping();
        if (IsDropKey(*event)) {
            Drop();
            return;
        }
        const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
        if (step == 0 || event->modifiers() != Qt::NoModifier) {
            QDateEdit::keyPressEvent(event);
            return;
        }
        const int field = currentSectionIndex() + step;
        if (field >= 0 && field < sectionCount()) setSelectedSection(sectionAt(field));
        else setSelectedSection(currentSection());
    }

private:
    enum Field { Day, Month, Year };

    void Drop() {
        if (isReadOnly()) return;
        if (!calendar_) calendar_ = new CalendarPopup(*this);
        calendar_->Open();
    }

    void Type(int digit) {
        if (!typing_) {
            const QDate shown = date();
            parts_ = {shown.day(), shown.month(), shown.year()};
            field_ = std::clamp(currentSectionIndex(), 0, 2);
            digits_ = 0;
            typing_ = true;
        }
        int& part = parts_[field_];
        part = (digits_ == 0 ? 0 : part * 10) + digit;
        ++digits_;
        const bool full = field_ == Day ? digits_ == 2 || part > 3 : field_ == Month ? digits_ == 2 || part > 1 : digits_ == 4;
        if (full && field_ == Year) {
            EndTyping();
            return;
        }
        if (full) {
            ++field_;
            digits_ = 0;
        }
        ShowTyped();
    }

    // The typed date as the picker's format shows it, the field being typed selected. The editor's
    // own reading of its text is kept out: it would take the date typed so far for the value.
    void ShowTyped() {
        const QString year = field_ == Year && digits_ > 0 ? QString::number(parts_[Year]).rightJustified(digits_, u'0')
                                                          : QString::number(parts_[Year]).rightJustified(4, u'0');
        const QString text = QStringLiteral("%1.%2.%3")
                                 .arg(parts_[Day], 2, 10, QLatin1Char('0'))
                                 .arg(parts_[Month], 2, 10, QLatin1Char('0'))
                                 .arg(year);
        const int start = field_ * 3;
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(text);
        lineEdit()->setSelection(start, field_ == Year ? text.size() - start : 2);
    }

    void EndTyping() {
        if (!typing_) return;
        typing_ = false;
        if (field_ == Year && digits_ > 0 && digits_ <= 2) parts_[Year] = text::ExpandTwoDigitYear(parts_[Year]);
        const QDate typed(parts_[Year], parts_[Month], parts_[Day]);
        const bool isDate = typed.isValid() && typed >= minimumDate() && typed <= maximumDate();
        if (!isDate) QApplication::beep();
        // Shows the value again in any case: the text shown may be the date typed so far.
        setDate(isDate ? typed : date());
        if (hasFocus()) setSelectedSection(sectionAt(field_));
    }

    QPointer<CalendarPopup> calendar_;
    bool typing_ = false;
    std::array<int, 3> parts_{};  // day, month and year as typed so far
    int field_ = Day;             // the field that the next digit goes to
    int digits_ = 0;              // digits typed into it
};

QDateEdit* EditOf(const Control::Impl& d) { return static_cast<QDateEdit*>(d.widget.data()); }

QDate ToQDate(text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    return QDate(p.year, p.month, p.day);
}

std::unique_ptr<Control::Impl> MakePicker(WinControl& parent) {
    auto d = std::make_unique<PickerImpl>();
    auto* edit = new PickerEdit(detail::ClientOf(parent));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(1900, 1, 1));
    d->widget = edit;
    d->colorRole = QPalette::Base;
    d->mouseClick = false;
    return d;
}

}  // namespace

DateTimePicker::DateTimePicker(WinControl& parent) : Control(&parent, MakePicker(parent)) {
    DateTimePicker* self = this;
    QDateEdit* edit = EditOf(*d_);
    QObject::connect(edit, &QDateEdit::dateChanged, edit, [self] {
        if (static_cast<PickerImpl&>(self->impl()).fromCode || !self->OnChange) return;
        Guard(self->OnChange);
    });
}

text::TDateTime DateTimePicker::DateTime() const {
    const QDate date = EditOf(*d_)->date();
    text::DateParts p;
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    return text::EncodeDateTime(p) + static_cast<PickerImpl&>(*d_).timeOfDay;
}

void DateTimePicker::SetDateTime(text::TDateTime value) {
    SetDate(value);
    SetTime(value);
}

void DateTimePicker::SetDate(text::TDateTime date) {
    auto& d = static_cast<PickerImpl&>(*d_);
    d.fromCode = true;
    EditOf(d)->setDate(ToQDate(date));
    d.fromCode = false;
}

void DateTimePicker::SetTime(text::TDateTime time) {
    static_cast<PickerImpl&>(*d_).timeOfDay = time - text::DateOf(time);
}

void test::ChangeDate(DateTimePicker& picker, text::TDateTime date) { EditOf(picker.impl())->setDate(ToQDate(date)); }

}  // namespace ui
