/*
 * Implements the temporary-file page: each failure of the file raises an Exception naming its
 * folder and the system's reason.
 */
#include "reports/ReportFile.h"

#include "platform/Exception.h"
#include "platform/os/Os.h"

namespace reports {
namespace {

[[noreturn]] void TemporaryFolderFailed(const os::TempFile& file) {
    throw Exception("Не удалось подготовить отчет во временной папке \"" + file.Folder() + "\" (" +
                    os::LastErrorText() + ").");
}

}  // namespace

ReportFile::ReportFile() {
    if (!file_.Created()) TemporaryFolderFailed(file_);
}

void ReportFile::Flush() {
    if (!file_.Write(text)) TemporaryFolderFailed(file_);
    // Cleared only after a successful write; a failing write raises with the piece kept.
    text.clear();
}

void ReportFile::SaveAs(const std::string& path) {
    Flush();
    if (!file_.MoveTo(path)) throw Exception("Cannot create file \"" + path + "\". " + os::LastErrorText());
}

}  // namespace reports
