/*
 * Shows message boxes and file dialogs through Qt or, while a test::DialogRecorder exists, records
 * each request and answers it from the recorder's queues. MessageBox moves calls made on a worker
 * thread to the main thread, then either builds a QMessageBox from the style flags or logs a
 * test::Box and takes a queued answer. FileDialog keeps its settings in Impl until Execute, which
 * either takes the next queued file name or runs a Qt-drawn QFileDialog. Both paths of Execute
 * update the process-wide last folder that the next dialog opens in, and creating a recorder
 * clears it.
 */
#include "platform/ui/Dialogs.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/WindowManager.h"

namespace ui {

using detail::Q;
using detail::S;

namespace {

// Set by a DialogRecorder's constructor and cleared by its destructor; while it is set, boxes, and
// file dialogs unless realFileDialogs is on, are recorded rather than shown.
test::DialogRecorder* g_recorder = nullptr;
// Where the user last chose a file in this run; every file dialog starts there.
std::string g_lastFolder;

// The folder of the absolute path, so "/home/u/a.txt" gives "/home/u".
std::string FolderOf(const std::string& fileName) { return S(QFileInfo(Q(fileName)).absolutePath()); }

// The icon style sits in bits 4 to 7 of the flags: MB_ICONWARNING | MB_YESNO, 0x34, masks to 0x30
// and gives Warning; any unlisted value there gives None.
test::BoxIcon IconOf(unsigned flags) {
    switch (flags & 0xF0) {
    case MB_ICONERROR: return test::BoxIcon::Error;
    case MB_ICONQUESTION: return test::BoxIcon::Question;
    case MB_ICONWARNING: return test::BoxIcon::Warning;
    case MB_ICONINFORMATION: return test::BoxIcon::Information;
    default: return test::BoxIcon::None;
    }
}

// The button set sits in the low four bits: 0x34 masks to 0x4 and gives YesNo, while MB_OK or an
// unlisted value such as 0x2 gives a single OK button.
test::BoxButtons ButtonsOf(unsigned flags) {
    switch (flags & 0xF) {
    case MB_OKCANCEL: return test::BoxButtons::OkCancel;
    case MB_YESNOCANCEL: return test::BoxButtons::YesNoCancel;
    case MB_YESNO: return test::BoxButtons::YesNo;
    default: return test::BoxButtons::Ok;
    }
}

// Icons and type names from the name alone. Guessing a kind from the content opens the file, and
// closing that descriptor drops every record lock the process holds on it, the database engine's
// included: another program would then take the database for unused and delete its log under us.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    using QAbstractFileIconProvider::icon;
    // Root paths get the drive icon, directories the folder icon and everything else the plain
    // file icon, none of them by reading the file.
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    // Files get the description of the MIME type matched from the extension of the name only.
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QAbstractFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
    }
};

// The answer a recorded box gives when no answer is queued: IDOK where the box has an OK button,
// IDYES otherwise.
int FirstButton(test::BoxButtons buttons) {
    return buttons == test::BoxButtons::Ok || buttons == test::BoxButtons::OkCancel ? IDOK : IDYES;
}

// A box or dialog belongs to a window the user sees: an owner that is hidden (a dialog not shown yet)
// or minimised would place it at the screen's edge, above nothing.
QWidget* ParentFor(const Form* owner) {
    // A null owner goes straight to detail::ModalOwner.
    QWidget* window = owner ? owner->impl().widget.data() : nullptr;
    if (window && window->isVisible() && !window->isMinimized()) return window;
    return detail::ModalOwner();
}

int ShowRealBox(const Form* owner, const std::string& text, const std::string& caption, unsigned flags) {
    // Held as a QPointer, so that a window deleted while the box runs reads as null when focus is
    // handed back.
    const QPointer<QWidget> opener = ParentFor(owner);
    QMessageBox box(opener);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(Q(caption));
    box.setTextFormat(Qt::PlainText);
    // Shown as plain text with "\r\n" turned into "\n", so "a\r\nb" shows as two lines.
    box.setText(Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (IconOf(flags)) {
    case test::BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case test::BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case test::BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case test::BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case test::BoxIcon::None: break;
    }
    if (flags & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Each added button is kept with its ID, so the clicked button can be turned back into the
    // answer after exec.
    std::vector<std::pair<QAbstractButton*, int>> answers;
    auto add = [&](const char* caption, QMessageBox::ButtonRole role, int id) {
        answers.emplace_back(box.addButton(Q(caption), role), id);
        return answers.back().first;
    };
    // The button that Escape picks; YesNo boxes set none.
    QAbstractButton* escape = nullptr;
    switch (ButtonsOf(flags)) {
    case test::BoxButtons::Ok: escape = add("ОК", QMessageBox::AcceptRole, IDOK); break;
    case test::BoxButtons::OkCancel:
        add("ОК", QMessageBox::AcceptRole, IDOK);
        escape = add("Отмена", QMessageBox::RejectRole, IDCANCEL);
        break;
    case test::BoxButtons::YesNoCancel:
        add("Да", QMessageBox::YesRole, IDYES);
        add("Нет", QMessageBox::NoRole, IDNO);
        escape = add("Отмена", QMessageBox::RejectRole, IDCANCEL);
        break;
    case test::BoxButtons::YesNo:
        add("Да", QMessageBox::YesRole, IDYES);
        add("Нет", QMessageBox::NoRole, IDNO);
        break;
    }
    if (escape) box.setEscapeButton(escape);
    // Wide enough for the whole caption in a window manager's bold title, beside its icon and buttons.
    QFont title = box.font();
    title.setBold(true);
    // pixelSize is -1 for a font sized in points, so the bold title font is measured at no less
    // than 13 pixels.
    title.setPixelSize(std::max(title.pixelSize(), 13));
    // The extra 120 pixels leave room for the title bar's icon and buttons beside the caption
    // text.
    const int captionWidth = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 120;
    // The spacer takes a new row spanning every column, so the box is at least captionWidth wide;
    // a layout that is not a QGridLayout gets nothing added.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    // While the box runs, the modal scope holds a way to end it with done(0).
    detail::ModalScope scope([&box] { box.done(0); });
    box.exec();
    detail::ReturnFocus(opener);
    // A box ended without a click on one of its buttons, for example through the scope, answers
    // IDCANCEL.
    for (const auto& [button, id] : answers)
        if (box.clickedButton() == button) return id;
    return IDCANCEL;
}

}  // namespace

int MessageBox(const Form* owner, const std::string& text, const std::string& caption, unsigned flags) {
    // From a worker thread the call runs again on the main thread inside Synchronize; result
    // starts as IDCANCEL.
    if (!Application::IsMainThread()) {
        int result = IDCANCEL;
        Application::Synchronize([&] { result = MessageBox(owner, text, caption, flags); });
        return result;
    }
    if (!g_recorder) return ShowRealBox(owner, text, caption, flags);
    // Recorded, passed to onBox, then answered with the front of the queue; with an empty queue an
    // MB_YESNOCANCEL box answers IDYES.
    test::Box box{owner, text, caption, IconOf(flags), ButtonsOf(flags), (flags & MB_TOPMOST) != 0};
    test::DialogRecorder& recorder = *g_recorder;
    recorder.boxes.push_back(box);
    if (recorder.onBox) recorder.onBox(box);
    if (recorder.answers.empty()) return FirstButton(box.buttons);
    const int answer = recorder.answers.front();
    recorder.answers.pop_front();
    return answer;
}

// Each new recorder starts with no remembered folder.
test::DialogRecorder::DialogRecorder() {
    g_recorder = this;
    g_lastFolder.clear();
}
test::DialogRecorder::~DialogRecorder() { g_recorder = nullptr; }

// ---- file dialogs

struct FileDialog::Impl {
    bool save = true;
    std::string fileName;
    std::string defaultExt;
    std::string filter;
    int filterIndex = 1;
    bool overwritePrompt = false;

    // defaultExt is added only when the last path part has no dot: with "txt", "/d/report" and
    // "/d.x/report" both gain ".txt", because the search starts after the last slash, while
    // "/d/report.csv" stays as it is.
    std::string WithDefaultExt(const std::string& name) const {
        const size_t slash = name.find_last_of('/');
        const size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
        if (defaultExt.empty() || dot != std::string::npos) return name;
        return name + "." + defaultExt;
    }

    // "Text|*.txt|All|*.*" as the platform's name filters.
    QStringList NameFilters() const {
        QStringList parts = Q(filter).split(QLatin1Char('|'));
        QStringList filters;
        // Entries are read in pairs of description and pattern, and a trailing description without
        // a pattern is dropped: "Text|*.txt;*.log" gives "Text (*.txt *.log)", "All|*.*" gives
        // "All (*)", and a description that already holds "(" is kept unchanged.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            QString pattern = parts[i + 1].replace(QStringLiteral("*.*"), QStringLiteral("*"));
            pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
            filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + " (" + pattern + ")");
        }
        return filters;
    }
};

FileDialog::FileDialog(bool save) : d_(std::make_unique<Impl>()) { d_->save = save; }
FileDialog::~FileDialog() = default;

std::string FileDialog::FileName() const { return d_->fileName; }
void FileDialog::SetFileName(const std::string& name) { d_->fileName = name; }
void FileDialog::SetDefaultExt(const std::string& ext) { d_->defaultExt = ext; }
void FileDialog::SetFilter(const std::string& filter) { d_->filter = filter; }
void FileDialog::SetFilterIndex(int index) { d_->filterIndex = index; }
void FileDialog::SetOverwritePrompt(bool prompt) { d_->overwritePrompt = prompt; }

bool FileDialog::Execute() {
    if (g_recorder && !g_recorder->realFileDialogs) {
        // The request is logged with the folder the dialog would open in.
        g_recorder->fileDialogs.push_back({d_->save, d_->fileName, d_->defaultExt, d_->filter, g_lastFolder});
        std::optional<std::string> answer;
        if (!g_recorder->files.empty()) {
            answer = g_recorder->files.front();
            g_recorder->files.pop_front();
        }
        // With no queued name, Execute returns false as a cancelled dialog would; otherwise the
        // name gains the default extension, as the real dialog's default suffix would add it.
        if (!answer) return false;
        d_->fileName = d_->WithDefaultExt(*answer);
        g_lastFolder = FolderOf(d_->fileName);
        return true;
    }
    NameOnlyIconProvider icons;  // outlives the dialog, whose model asks it from a thread of its own
    const QPointer<QWidget> opener = ParentFor(nullptr);
    QFileDialog dialog(opener);
    dialog.setIconProvider(&icons);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The Qt-drawn dialog is the one that uses the icon provider set above.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(d_->save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(d_->save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = d_->NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1, and a value out of range leaves Qt's own choice of filter.
        if (d_->filterIndex >= 1 && d_->filterIndex <= filters.size()) dialog.selectNameFilter(filters[d_->filterIndex - 1]);
    }
    dialog.setDefaultSuffix(Q(d_->defaultExt));
    // Overwriting is confirmed only when SetOverwritePrompt(true) was called.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !d_->overwritePrompt);
    if (!g_lastFolder.empty()) dialog.setDirectory(Q(g_lastFolder));
    if (!d_->fileName.empty()) dialog.selectFile(Q(d_->fileName));
    detail::ModalScope scope([&dialog] { dialog.reject(); });
    // A file counts as chosen only when the dialog was accepted with at least one selection; the
    // first selected file becomes FileName.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    detail::ReturnFocus(opener);
    if (!chosen) return false;
    d_->fileName = S(dialog.selectedFiles().front());
    g_lastFolder = FolderOf(d_->fileName);
    return true;
}

}  // namespace ui
