#include "reports/ReportFile.h"

#include "platform/Exception.h"

namespace reports {

ReportFile::ReportFile() {
    if (!file_.Created()) throw Exception("Cannot create file \"" + file_.Path() + "\". " + os::LastErrorText());
}

void ReportFile::Flush() {
    if (!file_.Write(text)) throw Exception("Cannot write file \"" + file_.Path() + "\". " + os::LastErrorText());
    text.clear();
}

void ReportFile::SaveAs(const std::string& path) {
    Flush();
    if (!file_.MoveTo(path)) throw Exception("Cannot create file \"" + path + "\". " + os::LastErrorText());
}

}  // namespace reports
