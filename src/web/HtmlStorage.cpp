/*
 * Builds the four static pages of the web interface as lists of lines, each held in a
 * function-local static that is built on its first call and returned by reference after that. The
 * head metadata and the footer are shared constants, so every page declares windows-1251 and
 * Russian and ends with the same version line. Tabbed and Repeat make the TABs and runs of
 * non-breaking spaces that are part of the page text. The forms post to the "_exe.htm" paths,
 * using the field names those handlers read ("R_code", "is_rashod", "BS_comment", "BS_ioquant",
 * "R_name").
 */
#include "web/HtmlStorage.h"

namespace {

// A line with its leading and trailing TABs, which belong to the page text.
std::string Tabbed(int before, const std::string& text, int after = 0) {
    // For example, Tabbed(1, x, 19) gives one TAB, then x, then nineteen TABs; with the default
    // `after` of 0, no TABs follow the text.
    return std::string(static_cast<size_t>(before), '\t') + text + std::string(static_cast<size_t>(after), '\t');
}

// Joins n copies of s, so an n of zero or less gives an empty string; Repeat("&nbsp;", 19) pads
// the operation label on the movement form.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The version text matches the Server header that the request handler sets on every answer.
constexpr const char* Footer = R"(<p align="right"><br><font size="2" color="silver">VELMOR 1.1</font></p>)";
// Declares windows-1251, the same charset the request handler names in its Content-Type, so the
// browser reads the page bytes with one encoding.
constexpr const char* MetaType = R"(<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">)";
constexpr const char* MetaLanguage = R"(<meta http-equiv="Content-Language" content="ru">)";

}  // namespace

const std::vector<std::string>& HtmlStorage::HTMLStorage_index() {
    // C++ initialises a function-local static only once, even when several request threads call at
    // the same time, so the returned reference stays valid for the whole run.
    static const std::vector<std::string> lines = {
        "<html>",
        "<head>",
        MetaType,
        MetaLanguage,
        R"(<title>Каталог реактивов и оборудования "VELMOR"</title>)",
        "</head>",
        "<body>",
        R"(<p><h1 align="center">Каталог реактивов и оборудования &quot;VELMOR&quot;</h1>)",
        "<br>",
        R"(<p><h3 align="center"><a href="vvod.htm">Ввод сведений о приходе или расходе реактива/оборудования</a></h1></p>)",
        R"(<p><h3 align="center"><a href="poisk.htm">Поиск и просмотр информации о реактиве/оборудовании</a></h1></p>)",
        R"(<p><h3 align="center"><a href="rashod.htm">Формирование расходной отчетности, просмотр статистики</a></h1></p>)",
        R"(<p><h3 align="center"><a href="plan.htm">Формирование плана по закупкам с учетом остатков</a></h1></p>)",
        R"(<p><h3 align="center"><a href="terminate.htm">Завершение работы данного веб-сервера и приложения</a></h1></p>)",
        Footer,
        "</body>",
        "</html>",
    };
    return lines;
}

const std::vector<std::string>& HtmlStorage::HTMLStorage_vvod() {
    // The item-type and date fields sit inside HTML comment markers, which are part of the page
    // text, so the browser neither shows them nor submits them; the movement handler dates the
    // entry today on its own.
    static const std::vector<std::string> lines = {
        "<html>",
        "<head>",
        MetaType,
        MetaLanguage,
        "<title>VELMOR - Ввод сведений о приходе или расходе реактива/оборудования</title>",
        "</head>",
        "<body>",
        R"(<p><h1 align="center">Ввод сведений о приходе или расходе реактива/оборудования</h1>)",
        R"(<form method="POST" action="vvod_exe.htm">)",
        Tabbed(1, R"(<p align="center">Код предмета:&nbsp;<input type="text" name="R_code" size="20">&nbsp;</p>)"),
        Tabbed(1, "<!--"),
        Tabbed(1, R"(<p align="center">Тип предмета:&nbsp;<select disabled name="is_reactiv" size="1">)"),
        Tabbed(10, "<option selected>&nbsp;</option>"),
        Tabbed(10, R"(<option value="True">Реактив</option>)"),
        Tabbed(10, R"(<option value="False">Оборудование</option>)"),
        Tabbed(10, "</select>*</p>"),
        Tabbed(10, "-->"),
        Tabbed(1, R"(<p align="center">Тип операции:)" + Repeat("&nbsp;", 19) +
                      R"(<select name="is_rashod" size="1">)"),
        Tabbed(10, R"(<option selected value="True">Расход</option>)"),
        Tabbed(10, R"(<option value="False">Приход</option>)"),
        Tabbed(10, "</select>&nbsp;</p>"),
        Tabbed(10, "<!--"),
        Tabbed(1,
               R"(<p align="center">Текущая дата:&nbsp;&nbsp;&nbsp;<input type="text" disabled name="BS_date" size="20">*</p>)",
               19),
        Tabbed(1, "-->"),
        Tabbed(1, R"(<p align="center">Комментарий:&nbsp;<input type="text" name="BS_comment" size="20">*</p>)", 19),
        Tabbed(1,
               R"(<p align="center">Количество:&nbsp;&nbsp;&nbsp;&nbsp;<input type="text" name="BS_ioquant" size="20">&nbsp;</p>)",
               19),
        Tabbed(1,
               R"(<p align="center"><input type="submit" value="     Выполнить     "></p><p align="right">* - необязательное поле</p>)"),
        "</form>",
        R"(<p><h3 align="center"><a target="_blank" href="name2code.htm">Найти код реактива по его названию</a></h1></p>)",
        R"(<p><h3 align="center"><a href="index.htm">На стартовую форму</a></h1></p>)",
        Footer,
        "</body>",
        "</html>",
    };
    return lines;
}

const std::vector<std::string>& HtmlStorage::HTMLStorage_poisk() {
    // The search form posts only "R_code" to "poisk_exe.htm"; the link next to it opens the
    // name-to-code search in a new window.
    static const std::vector<std::string> lines = {
        "<html>",
        "<head>",
        MetaType,
        MetaLanguage,
        "<title>VELMOR - Поиск и просмотр информации о реактиве/оборудовании</title>",
        "</head>",
        "<body>",
        R"(<p><h1 align="center">Поиск и просмотр информации о реактиве/оборудовании</h1>)",
        R"(<form method="POST" action="poisk_exe.htm">)",
        Tabbed(1, R"(<p align="center">Код реактива:&nbsp;<input type="text" name="R_code" size="20">)"),
        Tabbed(1, R"(<input type="submit" value="Искать"></p>)"),
        "</form>",
        R"(<p><h3 align="center"><a target="_blank" href="name2code.htm">Найти код реактива по его названию</a></h1></p>)",
        R"(<p><h3 align="center"><a href="index.htm">На стартовую форму</a></h1></p>)",
        Footer,
        "</body>",
        "</html>",
    };
    return lines;
}

const std::vector<std::string>& HtmlStorage::HTMLStorage_name2code() {
    // The footer and the link back to the start page are wrapped in an HTML comment, so this page,
    // which opens in its own window, shows only the search form.
    static const std::vector<std::string> lines = {
        "<html>",
        "<head>",
        MetaType,
        MetaLanguage,
        "<title>VELMOR - Поиск кода объекта по его названию</title>",
        "</head>",
        "<body>",
        R"(<p><h2 align="center">Поиск кода объекта по его названию</h1>)",
        R"(<form method="POST" action="name2code_exe.htm">)",
        Tabbed(1,
               R"(<p align="center">Название (полное или часть) искомого<br> реактива/оборудования:&nbsp;<input type="text" name="R_name" size="20">)"),
        Tabbed(1, R"(<input type="submit" value="Искать"></p>)"),
        "</form><!--",
        R"(<p><h3 align="center"><a href="index.htm">На стартовую форму</a></h1></p>)",
        Footer,
        "-->",
        "</body>",
        "</html>",
    };
    return lines;
}
