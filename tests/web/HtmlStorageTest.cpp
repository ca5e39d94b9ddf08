/*
 * Checks the four static pages that HtmlStorage returns as line vectors, first their text layout
 * and then their content. The layout test walks a table of expected leading tabs per line, and it
 * also requires no CR or LF inside a line, no spaces beside the tab runs and the same html head on
 * every page. The content test joins each page with line feeds and strips HTML comments. It then
 * checks form targets, field names, links and footers in the text a browser would act on.
 */
#include "web/HtmlStorage.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Counts the tabs at the start of a line. For "\t\tx\t" this gives 2, and TrailingTabs gives 4 - 1
// - 2 = 1, since the last non-tab character sits at index 2.
size_t LeadingTabs(const std::string& s) { return s.find_first_not_of('\t'); }
size_t TrailingTabs(const std::string& s) { return s.size() - 1 - s.find_last_not_of('\t'); }

// One page under test: its name for failure messages, its lines, and the expected leading tab
// count for each line in order.
struct Layout {
    const char* name;
    const std::vector<std::string>& lines;
    std::vector<size_t> tabsBefore;  // per line, from the page's table
};

TEST(HtmlStorageTest, LinesCarryExactlyTheirTabs) {
    const Layout layouts[] = {
        {"index", HtmlStorage::HTMLStorage_index(), std::vector<size_t>(17, 0)},
        {"vvod", HtmlStorage::HTMLStorage_vvod(),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 10, 10, 10, 10, 10, 1, 10, 10, 10, 10, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"poisk", HtmlStorage::HTMLStorage_poisk(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"name2code", HtmlStorage::HTMLStorage_name2code(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const Layout& page : layouts) {
        // This is an assertion rather than an expectation, so a page with a line added or removed
        // stops here instead of reading tabsBefore past its end.
        ASSERT_EQ(page.lines.size(), page.tabsBefore.size()) << page.name;
        for (size_t i = 0; i < page.lines.size(); ++i) {
            const std::string& line = page.lines[i];
            const size_t lineNo = i + 1;
            EXPECT_EQ(LeadingTabs(line), page.tabsBefore[i]) << page.name << " line " << lineNo;
            const bool nineteen = page.name == std::string("vvod") && (lineNo == 23 || lineNo == 25 || lineNo == 26);
            EXPECT_EQ(TrailingTabs(line), nineteen ? 19u : 0u) << page.name << " line " << lineNo;
            // Lines carry no CR or LF of their own; line breaks come only from however the lines
            // are joined.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            // The characters just inside the tab runs must not be spaces, so no line mixes space
            // padding with its tabs.
            EXPECT_NE(line[LeadingTabs(line)], ' ') << page.name << " line " << lineNo;
            EXPECT_NE(line[line.find_last_not_of('\t')], ' ') << page.name << " line " << lineNo;
        }
        // Every page starts with <html>, ends with </html> and has the same charset meta as its
        // third line.
        EXPECT_EQ(page.lines.front(), "<html>");
        EXPECT_EQ(page.lines.back(), "</html>");
        EXPECT_EQ(page.lines[2], R"(<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">)");
    }
}

// The forms post to the database pages with the field names those pages read.
TEST(HtmlStorageTest, FormsPostToTheDatabasePagesWithTheirFieldNames) {
    // Each line gets a trailing line feed, the last line too, so one search can span line ends.
    auto join = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    };
    // The lazy match removes each HTML comment on its own, including comments that span lines, so
    // text between two comments stays.
    auto withoutComments = [](std::string s) { return std::regex_replace(s, std::regex(R"re(<!--[\s\S]*?-->)re"), ""); };
    // Collects every name attribute value in document order, duplicates included, so the equality
    // checks below also fix order and count.
    auto names = [](const std::string& s) {
        std::vector<std::string> out;
        const std::regex re(R"re(name="([^"]+)")re");
        for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
        return out;
    };

    const std::string vvod = withoutComments(join(HtmlStorage::HTMLStorage_vvod()));
    EXPECT_NE(vvod.find(R"(<form method="POST" action="vvod_exe.htm">)"), std::string::npos);
    // Only these four fields survive comment stripping, in this order. is_rashod is the select
    // whose selected option is checked next.
    EXPECT_EQ(names(vvod), (std::vector<std::string>{"R_code", "is_rashod", "BS_comment", "BS_ioquant"}));
    EXPECT_NE(vvod.find(R"(<option selected value="True">Расход</option>)"), std::string::npos);
    EXPECT_NE(vvod.find(R"(<input type="submit" value="     Выполнить     ">)"), std::string::npos);
    std::string nbsp19;
    for (int i = 0; i < 19; ++i) nbsp19 += "&nbsp;";
    // The select follows its label after exactly 19 non-breaking spaces, built by the loop above.
    EXPECT_NE(vvod.find("Тип операции:" + nbsp19 + R"(<select name="is_rashod" size="1">)"), std::string::npos);
    // The commented-out fields are neither shown nor sent.
    const std::string vvodAll = join(HtmlStorage::HTMLStorage_vvod());
    // These two fields are found in the raw page but excluded from the names above, so they can
    // only stand inside comments.
    EXPECT_NE(vvodAll.find(R"(name="is_reactiv")"), std::string::npos);
    EXPECT_NE(vvodAll.find(R"(name="BS_date")"), std::string::npos);

    const std::string poisk = withoutComments(join(HtmlStorage::HTMLStorage_poisk()));
    EXPECT_NE(poisk.find(R"(<form method="POST" action="poisk_exe.htm">)"), std::string::npos);
    EXPECT_EQ(names(poisk), std::vector<std::string>{"R_code"});

    const std::string name2code = withoutComments(join(HtmlStorage::HTMLStorage_name2code()));
    EXPECT_NE(name2code.find(R"(<form method="POST" action="name2code_exe.htm">)"), std::string::npos);
    EXPECT_EQ(names(name2code), std::vector<std::string>{"R_name"});
    // Its link back and its footer stand inside the comment.
    EXPECT_EQ(name2code.find("index.htm"), std::string::npos);
    EXPECT_EQ(name2code.find("VELMOR 1.1"), std::string::npos);

    const std::string index = join(HtmlStorage::HTMLStorage_index());
    // The start page links to each of the five pages with a plain anchor.
    for (const char* link : {"vvod.htm", "poisk.htm", "rashod.htm", "plan.htm", "terminate.htm"})
        EXPECT_NE(index.find(std::string("<a href=\"") + link + "\">"), std::string::npos) << link;
    EXPECT_NE(index.find(R"(<title>Каталог реактивов и оборудования "VELMOR"</title>)"), std::string::npos);
    EXPECT_NE(index.find("Каталог реактивов и оборудования &quot;VELMOR&quot;</h1>"), std::string::npos);

    // Every page but the name search shows the product footer.
    for (const auto* lines : {&HtmlStorage::HTMLStorage_index(), &HtmlStorage::HTMLStorage_vvod(),
                              &HtmlStorage::HTMLStorage_poisk()})
        EXPECT_NE(withoutComments(join(*lines)).find("VELMOR 1.1"), std::string::npos);
}

}  // namespace
