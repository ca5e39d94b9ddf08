#pragma once
// Writing a finished report page to the file the user chose.
#include <string>

namespace reports {

// Creates or replaces the file with the page's bytes as they are. The file is written beside its
// place and renamed over it, so a failure leaves any earlier file whole; it then raises Exception
// naming the file and the system's reason.
void SaveReportFile(const std::string& path, const std::string& page);

}  // namespace reports
