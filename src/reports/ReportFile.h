#pragma once
// Where a report page goes as it is written: kept whole in memory, or passed piece by piece into a
// temporary file that is moved where the user chose once the page is done.
#include <cstddef>
#include <string>

#include "platform/os/TempFile.h"

namespace reports {

// The page's text is appended to `text`; Pass(), called between rows, hands what has gathered on once
// it reaches a piece's size. Kept in memory, the page stays whole in `text`.
class PageOut {
public:
    virtual ~PageOut() = default;
    std::string text;
    void Pass() {
        if (text.size() >= kPiece) Flush();
    }

protected:
    static constexpr size_t kPiece = 256 * 1024;
    virtual void Flush() {}
};

// A page written into a temporary file as it is made, so a page of any length holds one piece in
// memory. The file has no name until the page is saved: a page never saved, however the program
// ends, leaves nothing behind.
class ReportFile : public PageOut {
public:
    // Raises Exception naming the temporary folder and the system's reason when the file cannot be
    // made there; so does a failed write into it.
    ReportFile();
    // Writes the rest of the page and moves the file to the path, replacing a file there. A failure raises
    // Exception naming the path and the system's reason; nothing is then left at the path but the file
    // that was there before.
    void SaveAs(const std::string& path);

private:
    void Flush() override;
    os::TempFile file_;
};

}  // namespace reports
