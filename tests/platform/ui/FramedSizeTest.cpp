// The program under openbox on Xvfb: a window whose size is given with its frame has that size once
// the window manager has framed it, and the entry window's working area reaches down to its margin.
// Read with xwininfo, xprop and the window's own pixels. Skipped, with the reason, where the X tools
// are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/Codepage.h"
#include "support/CatalogueDb.h"
#include "support/LoggedInProgram.h"
#include "support/XSession.h"

namespace {

using xsession::Eventually;

struct Geometry {
    int left = 0, top = 0, width = 0, height = 0;
};

class FramedUnderOpenbox : public testing::Test {
protected:
    std::unique_ptr<xsession::Display> x;
    std::unique_ptr<CatalogueDb> catalogue;
    std::unique_ptr<xsession::Process> program;
    std::string main;

    void SetUp() override {
        std::string missing = xsession::Display::Missing();
        if (!xsession::Installed("import")) missing += missing.empty() ? "import" : ", import";
        if (!missing.empty()) GTEST_SKIP() << "no window manager can run here, not installed: " << missing;
        x = std::make_unique<xsession::Display>();
        ASSERT_TRUE(x->Ready()) << "Xvfb with openbox did not start";
        catalogue = std::make_unique<CatalogueDb>();
        xsession::StartLoggedIn(*x, *catalogue, true, program, main);
    }

    // The window's own area (inside the frame) on the screen.
    Geometry Inside(const std::string& window) const {
        Geometry g;
        std::istringstream info(x->Run("xwininfo -id " + window));
        for (std::string line; std::getline(info, line);) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon);
            const auto value = [&] { return std::stoi(line.substr(colon + 1)); };
            if (key == "  Absolute upper-left X") g.left = value();
            else if (key == "  Absolute upper-left Y") g.top = value();
            else if (key == "  Width") g.width = value();
            else if (key == "  Height") g.height = value();
        }
        return g;
    }

    // Width and height with the frame that the window manager reports: left, right, top, bottom.
    std::string OuterSize(const std::string& window) const {
        const std::string extents = x->Property(window, "_NET_FRAME_EXTENTS");
        const size_t values = extents.find(" = ");
        if (values == std::string::npos) return "no frame: " + extents;
        int left = 0, right = 0, top = 0, bottom = 0;
        std::sscanf(extents.c_str() + values + 3, "%d, %d, %d, %d", &left, &right, &top, &bottom);
        const Geometry g = Inside(window);
        return std::to_string(g.width + left + right) + "x" + std::to_string(g.height + top + bottom);
    }

    // The colours of a line of the window's pixels, as "#RRGGBB" texts, from its start.
    std::vector<std::string> Pixels(const std::string& window, const std::string& crop) const {
        std::vector<std::string> colours;
        std::istringstream text(x->Run("import -window " + window + " -crop " + crop + " +repage txt:-"));
        for (std::string line; std::getline(text, line);) {
            const size_t hash = line.find('#');
            if (line[0] != '#' && hash != std::string::npos) colours.push_back(line.substr(hash, 7));
        }
        return colours;
    }

    // How many pixels at the end of the line have the colour of the last one: the empty margin there.
    // None when the pixels could not be read.
    static int Margin(const std::vector<std::string>& line) {
        int n = 0;
        if (line.empty()) return n;
        for (auto p = line.rbegin(); p != line.rend() && *p == line.back(); ++p) ++n;
        return n;
    }

    void Click(const std::string& window, int left, int top) const {
        const Geometry g = Inside(window);
        x->Run("xdotool mousemove " + std::to_string(g.left + left) + " " + std::to_string(g.top + top) + " click 1");
    }
};

TEST_F(FramedUnderOpenbox, AWindowSizedWithItsFrameHasThatSizeAndTheEntryWindowNoBandUnderItsWorkingArea) {
    struct Case {
        const char* title;
        int left, top;  // a point of its button in the main window
        const char* size;
        bool entryWindow;
    };
    const Case cases[] = {
        {"Ввод сведений о приходе или расходе", 224, 57, "473x504", true},
        {"Поиск и просмотр информации", 224, 113, "500x430", false},
        {"Редактор таблиц", 224, 488, "694x480", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.title));
        const std::string title = text::ToUtf8(c.title);
        Click(main, c.left, c.top);
        std::string window;
        ASSERT_TRUE(Eventually([&] { return !(window = x->Window(title)).empty(); })) << "the window opens";
        EXPECT_TRUE(Eventually([&] { return OuterSize(window) == c.size; })) << OuterSize(window);

        if (c.entryWindow) {
            // Down the middle and across at half height from the right: the empty edge of the window up
            // to the working area's frame. Below it the window keeps no more room than beside it.
            int below = 0, beside = 0;
            const bool noBand = Eventually([&] {
                const Geometry g = Inside(window);
                const std::string w = std::to_string(g.width), h = std::to_string(g.height);
                below = Margin(Pixels(window, "1x" + h + "+" + std::to_string(g.width / 2) + "+0"));
                beside = Margin(Pixels(window, w + "x1+0+" + std::to_string(g.height / 2)));
                return below > 0 && below < g.height && below <= beside;
            }, std::chrono::seconds(10));
            EXPECT_TRUE(noBand) << "an empty band under the working area: " << below << " pixels, " << beside
                                << " beside it";
        }
        ASSERT_TRUE(Eventually([&] { return x->Focused() == window; }));
        x->Run("xdotool key alt+x");
        ASSERT_TRUE(Eventually([&] { return x->Window(title).empty(); })) << "Alt+X closes it";
    }
}

}  // namespace
