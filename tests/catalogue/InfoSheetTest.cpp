/*
 * Checks the information sheet builder and its helpers as plain functions, with no window or
 * database. ChemSub_html turns a formula into HTML with subscripts, and SheetRequester picks the
 * requester text. XMLTemplateSt is the fixed page template. InfoSheet fills that template's
 * %%name%% placeholders from an InfoSheetItem, a requester and a time. The sheet tests split both
 * texts into CR LF lines and compare them line by line, using the Reagent and Equipment fixtures
 * and the fixed time When.
 */
#include "catalogue/InfoSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/Regional.h"

namespace {

using catalogue::ChemSub_html;
using catalogue::InfoSheet;
using catalogue::InfoSheetItem;
using catalogue::XMLTemplateSt;

// Splits on CR LF only and drops the line ends. "a\r\nb\r\n" gives {"a", "b"}, a lone LF stays
// inside its line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Text after the last CR LF is not returned but fails the test, so every sheet and the
    // template must end with a line end.
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

// A reagent with every field set, so each placeholder of the sheet gets a distinct, recognisable
// value.
InfoSheetItem Reagent() {
    InfoSheetItem item;
    item.code = "12";
    item.name = "Серная кислота";
    item.formula = "H2SO4";
    item.comment = "х.ч.";
    item.yearQuant = "1500";
    item.currentQuant = "230,5";
    item.dangerClass = "Едкое";
    item.storagePlace = "Шкаф кислот";
    item.placeName = "Ш-1";
    item.location = "Комната 104";
    return item;
}

// The equipment fixture leaves the comment, danger class and places empty.
InfoSheetItem Equipment() {
    InfoSheetItem item;
    item.isEquipment = true;
    item.code = "7";
    item.name = "Весы";
    item.formula = "H2O";  // a left-over formula box text must not reach an equipment sheet
    item.yearQuant = "0";
    item.currentQuant = "3";
    return item;
}

// 5 March 2026, 9:07:05
const text::TDateTime When = text::EncodeDateTime({2026, 3, 5, 9, 7, 5, 0});

TEST(ChemSubHtml, SubscriptsFollowLettersAndClosingBrackets) {
    struct Case {
        const char* formula;
        const char* html;
    };
    // The cases pin when a digit run is subscripted: after a Latin or Cyrillic letter, after a
    // closing bracket, and, as the last case shows, after '}' and '@'. Digits at the start, after
    // a space, '*' or '-', and a text of digits alone stay plain.
    const Case cases[] = {
        {"H2SO4", "H<sub>2</sub>SO<sub>4</sub>"},
        {"C6H12O6", "C<sub>6</sub>H<sub>12</sub>O<sub>6</sub>"},
        {"Ca(OH)2", "Ca(OH)<sub>2</sub>"},
        {"(NH4)2SO4", "(NH<sub>4</sub>)<sub>2</sub>SO<sub>4</sub>"},
        {"K4[Fe(CN)6]", "K<sub>4</sub>[Fe(CN)<sub>6</sub>]"},
        {"CuSO4*5H2O", "CuSO<sub>4</sub>*5H<sub>2</sub>O"},
        {"Na2CO3 10H2O", "Na<sub>2</sub>CO<sub>3</sub> 10H<sub>2</sub>O"},
        {"Fe2+", "Fe<sub>2</sub>+"},
        {"2NaCl", "2NaCl"},
        {"", ""},
        {"12", "12"},
        {"CuSO4\x95" "5H2O", "CuSO<sub>4</sub>\x95" "5H<sub>2</sub>O"},  // the bullet separates
        {"C-14", "C-14"},
        {"[Cu(NH3)4]2+", "[Cu(NH<sub>3</sub>)<sub>4</sub>]<sub>2</sub>+"},
        {"Н2О", "Н<sub>2</sub>О"},  // Cyrillic letters
        {"x}2@3", "x}<sub>2</sub>@<sub>3</sub>"},
    };
    // Each failure prints the formula that produced it.
    for (const Case& c : cases) EXPECT_EQ(ChemSub_html(c.formula), c.html) << c.formula;
}

TEST(ChemSubHtml, EscapesTheCharactersButNotItsTags) {
    // Escaping does not change which digits are subscripted: the 2 after '<' is subscripted and
    // the 3 after '"' is not, so the check looks at the raw character before the digit.
    EXPECT_EQ(ChemSub_html("A<2>&\"3"), "A&lt;<sub>2</sub>&gt;&amp;&quot;3");
    EXPECT_EQ(ChemSub_html("R&2"), "R&amp;<sub>2</sub>");
}

TEST(IsAsciiDigit, OnlyZeroToNine) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(catalogue::IsAsciiDigit(c));
    // Letters that look like digits, characters with the high bit set and the zero character are
    // all rejected.
    for (char c : {'/', ':', 'O', 'l', '\xB9' /* numero sign */, '\xB2' /* Cyrillic I */, '\0'})
        EXPECT_FALSE(catalogue::IsAsciiDigit(c)) << int(c);
}

TEST(SheetRequester, DomainUserOrLocalSuperuser) {
    // When the first flag is false, name and host are ignored and a fixed local superuser text
    // comes back. When it is true, the result is name@host.
    EXPECT_EQ(catalogue::SheetRequester(false, "ivanov", "LAB"), "root@velmor.exe");
    EXPECT_EQ(catalogue::SheetRequester(true, "ivanov", "LAB"), "ivanov@LAB");
    EXPECT_EQ(catalogue::SheetRequester(true, "root", "localhost"), "root@localhost");
}

TEST(InfoSheetTemplate, Has314LinesEndedByCrLf) {
    const std::string& tpl = XMLTemplateSt();
    // The counts pin the template exactly. As many LF as CR as lines means every line ends in CR
    // LF, with no bare LF or CR anywhere.
    EXPECT_EQ(tpl.size(), 15078u);
    EXPECT_EQ(Lines(tpl).size(), 314u);
    EXPECT_EQ(std::ranges::count(tpl, '\n'), 314) << "no line end but CR LF";
    EXPECT_EQ(std::ranges::count(tpl, '\r'), 314) << "no line end but CR LF";
    EXPECT_EQ(tpl.substr(0, 47), "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"\r\n");
    EXPECT_EQ(tpl.substr(tpl.size() - 9), "</html>\r\n");
}

// Every line of the sheet is the template's line with its placeholders filled; these are the lines
// that hold one, as they must read for the reagent fixture.
TEST(InfoSheet, ReagentSheetReadsExactly) {
    // The requester is passed in, so the sheet does not depend on who runs the test.
    const std::string sheet = InfoSheet(Reagent(), "root@velmor.exe", When);
    const std::vector<std::string> lines = Lines(sheet);
    const std::vector<std::string> tpl = Lines(XMLTemplateSt());
    // Equal line counts mean no filled value adds or removes a line end.
    ASSERT_EQ(lines.size(), tpl.size());

    // Reagent quantities get a " гр" suffix, the date and the requester each get a leading space,
    // and the formula passes through ChemSub_html. With the default regional formats, When reads "
    // 05.03.2026 9:07:05".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"<title>Report_%%subjcode%%.htm</title>", "<title>Report_12.htm</title>"},
        {"  <o:Subject>Информация о %%subje%% %%subjname%%</o:Subject>",
         "  <o:Subject>Информация о реактиве Серная кислота</o:Subject>"},
        {"style='font-size:16.0pt;mso-ansi-language:EN-US'>%%subje%%<o:p></o:p></span></b></p>",
         "style='font-size:16.0pt;mso-ansi-language:EN-US'>реактиве<o:p></o:p></span></b></p>"},
        {"  style='font-size:14.0pt;mso-ansi-language:EN-US'>%%subja%%<o:p></o:p></span></p>",
         "  style='font-size:14.0pt;mso-ansi-language:EN-US'>реактива<o:p></o:p></span></p>"},
        {"  EN-US'>%%formul%%<o:p></o:p></span></p>", "  EN-US'>Формула<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%subjcode%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>12<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%subjname%%<o:p></o:p></span></p>",
         "  mso-ansi-language:EN-US'>Серная кислота<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%subjformul%%<o:p></o:p></span></p>",
         "  mso-ansi-language:EN-US'>H<sub>2</sub>SO<sub>4</sub><o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%comment%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>х.ч.<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%yrq%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>1500 гр<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%ccn%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>230,5 гр<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%avd%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>Едкое<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%pname%%<o:p></o:p></span></p>", "  mso-ansi-language:EN-US'>Ш-1<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%pstor%%<o:p></o:p></span></p>",
         "  mso-ansi-language:EN-US'>Шкаф кислот<o:p></o:p></span></p>"},
        {"  mso-ansi-language:EN-US'>%%ppl%%<o:p></o:p></span></p>",
         "  mso-ansi-language:EN-US'>Комната 104<o:p></o:p></span></p>"},
        {"lang=EN-US style='font-size:14.0pt;mso-ansi-language:EN-US'>%%datetime%%</span><span",
         "lang=EN-US style='font-size:14.0pt;mso-ansi-language:EN-US'> 05.03.2026 9:07:05</span><span"},
        {"style='font-size:14.0pt;mso-ansi-language:EN-US'>%%usernamehost%%.<o:p></o:p></span></p>",
         "style='font-size:14.0pt;mso-ansi-language:EN-US'> root@velmor.exe.<o:p></o:p></span></p>"},
    };
    std::size_t filled = 0;
    // Template lines without %% must come through unchanged, and every line with one must match an
    // entry of expected. The final count equals the table size, so a placeholder line that
    // disappears from the template also fails.
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        if (tpl[i].find("%%") == std::string::npos) {
            EXPECT_EQ(lines[i], tpl[i]) << "line " << i + 1;
            continue;
        }
        ++filled;
        bool known = false;
        for (const auto& [from, to] : expected)
            if (tpl[i] == from) {
                EXPECT_EQ(lines[i], to) << "line " << i + 1;
                known = true;
            }
        EXPECT_TRUE(known) << "unexpected placeholder line " << i + 1 << ": " << tpl[i];
    }
    EXPECT_EQ(filled, expected.size());
    // The surroundings of the closing line: the comma ends its source line, the requester's line follows.
    EXPECT_NE(sheet.find("<span\r\nstyle='font-size:14.0pt'>,\r\nзапросчик<span style='mso-spacerun:yes'>  </span>"),
              std::string::npos);
    EXPECT_EQ(sheet.substr(sheet.size() - 9), "</html>\r\n");
}

TEST(InfoSheet, EquipmentHasNoFormulaAndCountsPieces) {
    const std::string sheet = InfoSheet(Equipment(), "root@velmor.exe", When);
    // For equipment the kind words change, quantities get " шт", and both the formula label and
    // its value become "-". The second '-' search pins the value by the row end that follows it.
    EXPECT_NE(sheet.find("<o:Subject>Информация о оборудовании Весы</o:Subject>"), std::string::npos);
    EXPECT_NE(sheet.find("EN-US'>оборудовании<o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("EN-US'>оборудования<o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("  EN-US'>-<o:p></o:p></span></p>\r\n"), std::string::npos);       // the label
    EXPECT_NE(sheet.find("EN-US'>-<o:p></o:p></span></p>\r\n  </td>\r\n </tr>\r\n <tr style='mso-yfti-irow:3"),
              std::string::npos);                                                           // the value
    EXPECT_NE(sheet.find("EN-US'>0 шт<o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("EN-US'>3 шт<o:p>"), std::string::npos);
    // None of the reagent texts may appear, so the fixture's left-over formula is dropped rather
    // than subscripted.
    for (const char* reagentWord : {"реактив", "Формула", "<sub>", "H2O", " гр<"})
        EXPECT_EQ(sheet.find(reagentWord), std::string::npos) << reagentWord;
}

TEST(InfoSheet, DatabaseTextAndRequesterAreEscaped) {
    InfoSheetItem item = Reagent();
    // The code goes in as typed with its leading zeros, so it is never passed through a number.
    item.code = "007";  // as typed
    item.name = "Смесь <A&B> \"1\"";
    item.formula = "A&B2";
    item.location = "<script>";
    const std::string sheet = InfoSheet(item, "o'neil&<co>@\"LAB\"", When);
    EXPECT_NE(sheet.find("<title>Report_007.htm</title>"), std::string::npos);
    EXPECT_NE(sheet.find("'>Смесь &lt;A&amp;B&gt; &quot;1&quot;<o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("Информация о реактиве Смесь &lt;A&amp;B&gt; &quot;1&quot;</o:Subject>"), std::string::npos);
    EXPECT_NE(sheet.find("'>A&amp;B<sub>2</sub><o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("'>&lt;script&gt;<o:p>"), std::string::npos);
    // The requester is escaped like database text, except that the apostrophe is left as it is.
    EXPECT_NE(sheet.find("'> o'neil&amp;&lt;co&gt;@&quot;LAB&quot;.<o:p>"), std::string::npos);
    EXPECT_EQ(sheet.find("<script>"), std::string::npos);
}

TEST(InfoSheet, LaterPlaceholdersInValuesAreFilledEarlierOnesAreNot) {
    InfoSheetItem item = Reagent();
    // Placeholders are filled one at a time over the whole text in template order, so a value
    // inserted at one step is searched only by later steps: %%comment%% in the name is filled, but
    // %%subje%% in it is not.
    item.name = "Имя %%comment%% и %%subje%%";  // comment comes later, kind earlier
    item.comment = "свой %%comment%%";           // a step never searches its own value
    item.location = "%%yrq%%";                   // nothing comes after the location
    const std::string sheet = InfoSheet(item, "root@velmor.exe", When);
    EXPECT_NE(sheet.find("'>Имя свой %%comment%% и %%subje%%<o:p>"), std::string::npos);
    EXPECT_NE(sheet.find("'>%%yrq%%<o:p>"), std::string::npos);
}

TEST(InfoSheet, DateAndTimeFollowTheRegionalFormats) {
    // The global formats are restored right after the sheet is built, so later tests see the saved
    // ones. The result shows HH padding the hour 9 to 09.
    text::FormatSettings saved = text::Regional();
    text::Regional().ShortDateFormat = "yyyy-MM-dd";
    text::Regional().LongTimeFormat = "HH:mm:ss";
    const std::string sheet = InfoSheet(Reagent(), "root@velmor.exe", When);
    text::Regional() = saved;
    EXPECT_NE(sheet.find("'> 2026-03-05 09:07:05</span>"), std::string::npos);
}

}  // namespace
