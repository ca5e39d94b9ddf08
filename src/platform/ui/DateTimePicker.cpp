#include "platform/ui/DateTimePicker.h"

#include <QDateEdit>
#include <QKeyEvent>

#include "platform/ui/Application.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"

namespace ui {

namespace {

struct PickerImpl : Control::Impl {
    double timeOfDay = 0;  // fraction of a day
    bool fromCode = false;
};

// One tab stop, as the system's date picker: Tab leaves it from any field, Left and Right go from
// field to field.
class PickerEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
        if (step == 0 || event->modifiers() != Qt::NoModifier) {
            QDateEdit::keyPressEvent(event);
            return;
        }
        const int field = currentSectionIndex() + step;
        if (field >= 0 && field < sectionCount()) setSelectedSection(sectionAt(field));
        else setSelectedSection(currentSection());
    }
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
