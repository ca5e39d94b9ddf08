/*
 * Builds the information sheet's text. The embedded template is converted to CR LF line ends once,
 * then each placeholder is replaced in turn by its value, HTML-escaped where it comes from the
 * boxes or the requester. The formula is the only value that carries markup of its own:
 * ChemSub_html wraps its subscript digit runs in sub tags.
 */
#include "catalogue/InfoSheet.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/text/Codepage.h"

namespace catalogue {

extern const std::string_view InfoSheetTemplate;

namespace {

// After these a digit is a coefficient or part of a number, never a subscript. 0x95 is the bullet.
constexpr std::string_view Separators = " *:,;-+=/\\._?%$#!~\"'`^([\x95";

// A digit opens a subscript only after a character that is neither a digit nor a separator, such
// as the H in H2 or the closing bracket in (OH)2.
bool OpensSubscript(char before) {
    return !IsAsciiDigit(before) && Separators.find(before) == std::string_view::npos;
}

// Every occurrence, left to right; what was put in is not searched again.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    // from must not be empty: an empty match would never move start forward. Each search resumes
    // past the text just replaced.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
    }
    result.append(text, start);
    return result;
}

}  // namespace

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string ChemSub_html(std::string_view formula) {
    std::string html;
    bool open = false;
    // For 2H2O, the leading 2 has no character before it and stays plain. The 2 after H opens a
    // subscript and O closes it, giving 2H<sub>2</sub>O. In C12 the 1 opens the subscript and the
    // 2 continues it.
    for (std::size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (IsAsciiDigit(c)) {
            if (!open && i > 0 && OpensSubscript(formula[i - 1])) {
                html += "<sub>";
                open = true;
            }
        } else if (open) {
            html += "</sub>";
            open = false;
        }
        // Each character is escaped on its own, so markup characters in a formula show as text.
        html += text::HtmlEscape(std::string_view(&formula[i], 1));
    }
    // A formula that ends in a subscript, as in H2, is closed here.
    if (open) html += "</sub>";
    return html;
}

std::string SheetRequester(bool domainLogon, std::string_view userName, std::string_view domain) {
    // Without domain logon, the requester is the fixed local superuser, whatever name was typed.
    if (!domainLogon) return "root@velmor.exe";
    return std::string(userName) + "@" + std::string(domain);
}

const std::string& XMLTemplateSt() {
    // Built on the first call only; every later call returns the same string.
    static const std::string lines = [] {
        std::string_view source = InfoSheetTemplate;
        source.remove_prefix(1);  // the line break after the literal's opening
        std::string crlf;
        // The reserve allows one added CR for each LF.
        crlf.reserve(source.size() + static_cast<std::size_t>(std::ranges::count(source, '\n')));
        for (char c : source) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }();
    return lines;
}

std::string InfoSheet(const InfoSheetItem& item, std::string_view requester, text::TDateTime when) {
    const bool equipment = item.isEquipment;
    // The same unit follows both quantity values and depends only on the kind.
    const std::string unit = equipment ? " шт" : " гр";
    // The replacements run in this order over the whole sheet, each on the previous result. A
    // value that contains a later placeholder would itself be replaced.
    const std::array<std::pair<std::string_view, std::string>, 15> steps{{
        {"%%subje%%", equipment ? "оборудовании" : "реактиве"},
        {"%%subja%%", equipment ? "оборудования" : "реактива"},
        {"%%formul%%", equipment ? "-" : "Формула"},
        {"%%datetime%%", " " + text::DateToStr(when) + " " + text::TimeToStr(when)},
        {"%%usernamehost%%", " " + text::HtmlEscape(requester)},
        {"%%subjcode%%", text::HtmlEscape(item.code)},
        {"%%subjname%%", text::HtmlEscape(item.name)},
        {"%%subjformul%%", equipment ? "-" : ChemSub_html(item.formula)},
        {"%%comment%%", text::HtmlEscape(item.comment)},
        {"%%yrq%%", text::HtmlEscape(item.yearQuant) + unit},
        {"%%ccn%%", text::HtmlEscape(item.currentQuant) + unit},
        {"%%avd%%", text::HtmlEscape(item.dangerClass)},
        {"%%pname%%", text::HtmlEscape(item.placeName)},
        {"%%pstor%%", text::HtmlEscape(item.storagePlace)},
        {"%%ppl%%", text::HtmlEscape(item.location)},
    }};
    // A copy, so the cached template is never modified.
    std::string sheet = XMLTemplateSt();
    for (const auto& [placeholder, value] : steps) sheet = ReplaceAll(sheet, placeholder, value);
    return sheet;
}

}  // namespace catalogue
