#pragma once
// The item information sheet: a one-page document in the word processor's HTML dialect, made from a
// fixed template by putting in what the item information window shows, the time and the requester.
#include <string>
#include <string_view>

#include "platform/text/Regional.h"

namespace catalogue {

// The item as the information window's boxes show it, not read from the catalogue again.
struct InfoSheetItem {
    bool isEquipment = false;
    std::string code;          // Edit1
    std::string name;          // Edit2
    std::string formula;       // Edit3
    std::string comment;       // Edit4
    std::string yearQuant;     // Edit5
    std::string currentQuant;  // Edit6
    std::string dangerClass;   // Edit7
    std::string storagePlace;  // Edit8
    std::string placeName;     // Edit9
    std::string location;      // Edit10
};

// "0" to "9" only.
bool IsAsciiDigit(char c);

// The formula as HTML text: digits that follow a letter or a closing bracket become subscripts; a
// coefficient (at the start, after a blank, a dot, an asterisk, ...) stays as it is.
std::string ChemSub_html(std::string_view formula);

// Who asked for the sheet: "user@domain" under domain logon, else the local superuser.
std::string SheetRequester(bool domainLogon, std::string_view userName, std::string_view domain);

// The template, every line ended by CR LF.
const std::string& XMLTemplateSt();

// The whole document, Windows-1251, as it goes into the file.
std::string InfoSheet(const InfoSheetItem& item, std::string_view requester, text::TDateTime when);

}  // namespace catalogue
