#pragma once
// System message boxes and the file dialogs.
#include <memory>
#include <string>

namespace ui {

class Form;

// Message box styles and answers, as the system's message box takes and returns them.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box and returns the button chosen. owner nullptr: the application's window.
// The standard buttons read "ОК", "Отмена", "Да", "Нет". Any thread: on a worker thread the main
// thread shows the box while the worker waits.
int MessageBox(const Form* owner, const std::string& text, const std::string& caption, unsigned flags);

// A file dialog that remembers the name chosen last.
class FileDialog {
public:
    virtual ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Runs the dialog; true when the user chose a file, whose full name FileName then holds.
    bool Execute();
    std::string FileName() const;
    void SetFileName(const std::string& name);
    // Added to a chosen name that has no extension.
    void SetDefaultExt(const std::string& ext);
    // "Description|pattern|Description|pattern..."
    void SetFilter(const std::string& filter);
    void SetFilterIndex(int index);
    // Save dialogs: whether an existing file is asked about (off by default).
    void SetOverwritePrompt(bool prompt);

    struct Impl;

protected:
    explicit FileDialog(bool save);
    std::unique_ptr<Impl> d_;
};

class SaveDialog : public FileDialog {
public:
    SaveDialog() : FileDialog(true) {}
};

class OpenPictureDialog : public FileDialog {
public:
    OpenPictureDialog() : FileDialog(false) {}
};

}  // namespace ui
