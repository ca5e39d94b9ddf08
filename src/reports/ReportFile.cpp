#include "reports/ReportFile.h"

#include "platform/Exception.h"
#include "platform/os/Os.h"

namespace reports {

void SaveReportFile(const std::string& path, const std::string& page) {
    if (!os::WriteFileAtomic(path, page)) throw Exception("Cannot create file \"" + path + "\". " + os::LastErrorText());
}

}  // namespace reports
