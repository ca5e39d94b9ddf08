/*
 * Supplies the shared fixture for report tests: a fresh catalogue database, a pinned clock so
 * footers carry a fixed timestamp, helpers that insert items and movements by SQL, and helpers
 * that rebuild the exact HTML pieces report pages are made of. TemporaryFolder swaps the TMPDIR
 * environment variable for a new folder during its lifetime and removes that folder afterwards, so
 * code under test that writes there can be checked for leftovers.
 */
#pragma once
// An empty catalogue with a few rows added by the test, and a fixed "now" for the footers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "support/CatalogueDb.h"

// The system's temporary folder, as the program finds it, replaced by a fresh one for one test.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& parent = "/tmp") {
        std::string pattern = parent + "/velmor-tmpdir-XXXXXX";
        // When mkdtemp fails path_ stays empty and TMPDIR is still set, to an empty value; callers
        // check path().
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    // The previous TMPDIR is restored before the folder is removed, so nested folders undo in
    // reverse order of creation; removal errors are swallowed through ec.
    ~TemporaryFolder() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // Full paths in directory order; the iterator throws if the folder does not exist.
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().string());
        return names;
    }

private:
    std::string path_;
    std::optional<std::string> old_;
};

class ReportFixture : public testing::Test {
protected:
    CatalogueDb catalogue;
    text::TDateTime now = text::EncodeDateTime({2026, 3, 10, 14, 5, 9, 0});

    // SetFixedNow keeps a pointer to the member now, so the destructor clears it before the
    // fixture goes away.
    ReportFixture() { os::SetFixedNow(&now); }
    ~ReportFixture() override {
        os::SetFixedNow(nullptr);
        // Regional formats go back to defaults so a test that changed them does not pass them on
        // to the next.
        text::Regional() = text::FormatSettings{};
    }

    void Item(int64_t code, const std::string& name, const std::string& comment, bool equipment, double year = 0,
              double current = 0) const {
        // Values are spliced into the SQL text; year and current go through std::to_string, which
        // writes six decimals such as 12.500000.
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,R_comment,is_equipment,R_year_quant,R_current_quant) VALUES (" +
                       std::to_string(code) + ",'" + name + "','" + comment + "'," + (equipment ? "1" : "0") + "," +
                       std::to_string(year) + "," + std::to_string(current) + ")");
    }
    // An outgoing movement unless told otherwise; the date as the database stores it.
    void Move(int number, int64_t code, double quantity, const std::string& isoDate, const std::string& note = "",
              bool input = false) const {
        catalogue.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) VALUES (" +
                       std::to_string(number) + "," + std::to_string(code) + "," + (input ? "1" : "0") + "," +
                       std::to_string(quantity) + ",'" + isoDate + "','" + note + "')");
    }

    static text::TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
        return text::EncodeDateTime({year, month, day, hour, minute, 0, 0});
    }

    static std::string Head(const std::string& title, const std::string& heading) {
        return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><title>" +
               title + "</title></head><body><h1>" + heading + "</h1>";
    }
    static std::string PeriodLine(const std::string& from, const std::string& to) {
        return "<p align=\"right\"><i>Период между " + from + " и " + to + ".</i></p>";
    }
    static constexpr char TableStart[] = "<table border=\"1\" bordercolorlight=\"#FFFFFF\"><tr>";
    // Each row ends by opening the next one, so a table built from Cells ends with an open row
    // that the page's closing </tr> completes.
    static std::string Cells(std::initializer_list<std::string> cells) {
        std::string row;
        for (const std::string& cell : cells) row += "<td>" + cell + "</td>";
        return row + "</tr><tr>";
    }
};
