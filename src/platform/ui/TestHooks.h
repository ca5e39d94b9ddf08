#pragma once
// Hooks for tests only: a virtual clock for every Timer, a script for modal shows, a recorder of
// message boxes and file dialogs, a recorder of shell "open" calls, and user input sent to the real
// widgets. Everything here runs on the main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regional.h"
#include "platform/ui/Types.h"

namespace ui {
class Control;
class Form;
class MenuItem;
class ListView;
class ComboBox;
class DateTimePicker;
class TrayIcon;
}  // namespace ui

namespace ui::test {

// From this call on, every Timer runs on the virtual clock instead of real time. Once per process,
// before the first Timer is created.
void UseVirtualClock();
// Moves the virtual clock on, firing every timer that falls due, in time order; a handler may
// advance the clock itself.
void Advance(uint32_t milliseconds);
uint64_t Now();

// While alive, a form shown modally does not wait for the user: the script runs instead, with the
// form, each time the modal loop would wait (at the show and after every refused close). It may
// type, click, advance the clock and close the form; the modal show then returns its result. A form
// still open after 100 runs is abandoned with mrCancel and reported to the abandon handler.
class ModalScript {
public:
    explicit ModalScript(std::function<void(Form&)> script);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

private:
    std::function<void(Form&)> script_;
    const std::function<void(Form&)>* previous_;
};
// Returns the handler it replaces.
std::function<void(Form&)> SetAbandonHandler(std::function<void(Form&)> handler);

enum class BoxIcon { None, Error, Question, Warning, Information };
enum class BoxButtons { Ok, OkCancel, YesNoCancel, YesNo };

struct Box {
    const Form* owner = nullptr;
    std::string text;
    std::string caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    bool topmost = false;
};

struct FileDialogCall {
    bool save = false;
    std::string fileName;  // offered to the user
    std::string defaultExt;
    std::string filter;
    std::string folder;  // where the dialog starts; empty: the platform's choice
};

// While alive, message boxes and file dialogs are recorded and answered from here instead of shown.
// File dialogs start as at the program's start: no folder chosen yet.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    std::vector<Box> boxes;
    // Answers for the next boxes (IDOK, IDYES, ...); with none left, a box answers its first button.
    std::deque<int> answers;
    // Runs while a box is up, before it is answered.
    std::function<void(const Box&)> onBox;

    std::vector<FileDialogCall> fileDialogs;
    // Answers for the next file dialogs: a full name, or nullopt for cancel; none left: cancel.
    std::deque<std::optional<std::string>> files;
    // File dialogs are shown for real, for a test that drives the platform's own dialog.
    bool realFileDialogs = false;
};

struct ShellCall {
    std::string target;
    bool maximized = false;
};

// While alive, shell "open" calls are recorded instead of made.
class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    std::vector<ShellCall> calls;
    std::function<void(const ShellCall&)> onOpen;
};

// User input, delivered as events to the control's widget (a disabled control ignores it).
void Click(Control& control, MouseButton button = MouseButton::Left);
void DoubleClick(Control& control);
void ClickMenu(MenuItem& item);
// One key press and release per character; Cyrillic included.
void TypeText(Control& control, std::string_view cp1251);
void PressKey(Control& control, uint16_t virtualKey, ShiftState shift = 0);
// The title bar's close button.
void CloseByUser(Form& form);
void Activate(Form& form);
void ClickItem(ListView& list, int index);
void ChooseItem(ComboBox& combo, int index);
void ChangeDate(DateTimePicker& picker, text::TDateTime date);
// A click (or double click) on the tray icon, or in its absence on the minimised window.
void ClickTray(TrayIcon& tray, bool doubleClick = false);

// Delivers events until done() holds; false when it still fails after limitMs of real time.
bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs = 30000);
// Lets a test run the message loop's end once more.
void ResetTerminated();

}  // namespace ui::test
