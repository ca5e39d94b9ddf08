#pragma once
// The catalogue's four tables: their file and field names, the forms in which the program writes
// numbers, truth values and dates into statement text, the name search shared by the desktop and the
// web, and the stock movement that the desktop entry, the web entry and the random test fill all store
// through StoreMovement.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/Regional.h"

namespace catalogue {

// Tables, opened by file name under the alias.
inline constexpr char REACTIV_DB[] = "REACTIV.DB";      // items
inline constexpr char BALANSE_DB[] = "BALANSE.DB";      // stock movements
inline constexpr char STORAGE_DB[] = "STORAGE.DB";      // storage places; row n is place n
inline constexpr char WARNCLASS_DB[] = "WARNCLASS.DB";  // danger classes; row n is class n

// The WARNCLASS row whose picture stands for "no item found".
inline constexpr int NoItemClass = 16;

namespace field {
inline constexpr char R_code[] = "R_code";
inline constexpr char R_name[] = "R_name";
inline constexpr char R_formul[] = "R_formul";
inline constexpr char R_comment[] = "R_comment";
inline constexpr char R_year_quant[] = "R_year_quant";
inline constexpr char R_current_quant[] = "R_current_quant";
inline constexpr char is_equipment[] = "is_equipment";
inline constexpr char R_class[] = "R_class";
inline constexpr char S_code[] = "S_code";
inline constexpr char BS_code[] = "BS_code";
inline constexpr char BS_isinput[] = "BS_isinput";
inline constexpr char BS_ioquant[] = "BS_ioquant";
inline constexpr char BS_date[] = "BS_date";
inline constexpr char BS_comment[] = "BS_comment";
inline constexpr char S_name[] = "S_name";
inline constexpr char S_place[] = "S_place";
inline constexpr char S_comment[] = "S_comment";
inline constexpr char W_text[] = "W_text";
inline constexpr char W_ico[] = "W_ico";
}  // namespace field

// Values the program writes into statement text. Text typed by users or sent by browsers never goes
// there: it is bound as a parameter.
std::string IntCondition(int64_t value);       // R_code=12
std::string IntValue(int64_t value);           // '12'
std::string BoolCondition(bool value);         // BS_isinput=False
std::string BoolValue(bool value);             // 'True'
// The shortest decimal form with "." as separator, whatever the regional separator: '12.5', '0'.
std::string QuantValue(int64_t quant);
// The regional short date without the time of day: '17.12.2026'. The database stores it as that
// day at 00:00.
std::string DateValue(text::TDateTime date);

// The name search: items whose lower-cased name contains the lower-cased text; "%" and "_" typed
// into the text keep their pattern meaning. Bind NameSearchPattern(text) to the parameter Pattern.
inline constexpr char NameSearchSQL[] = "SELECT R_code,R_name,R_comment FROM REACTIV WHERE LOWER(R_name) LIKE :Pattern";
std::string NameSearchPattern(const std::string& typed);

// Which REACTIV row a movement is for, when several rows share a code.
enum class ItemRule {
    CodeAndKindLastRow,  // desktop entry: the last row whose code and kind match; only that row changes
    CodeFirstRow,        // web entry: the first row of the code gives the stock; every row of it changes
    CodeLastRow,         // random test fill: the last row of the code gives the stock; every row changes
};

struct Movement {
    ItemRule rule = ItemRule::CodeFirstRow;
    int32_t code = 0;
    bool isEquipment = false;     // the kind, for CodeAndKindLastRow
    std::optional<bool> isInput;  // empty: incoming when the quantity exceeds the stock (test fill)
    int64_t quantity = 0;         // ten-thousandths, as entered; neither sign nor size is checked
    text::TDateTime date = 0;     // the desktop gives date and time of day, the others a date at 00:00
    std::string comment;
};

struct StoredMovement {
    int32_t number = 0;  // BS_code: the row count of BALANSE plus 1, counted inside the transaction
    bool isInput = false;
    int64_t oldStock = 0;
    int64_t newStock = 0;
    std::string name;  // R_name of the row that gave the stock
};

// In one write transaction (BEGIN IMMEDIATE): finds the item, takes the movement number, appends the
// movement and sets the stock to the stored stock plus or minus the quantity. Concurrent movements
// from any thread or process therefore never share a number or lose a stock change. No matching item:
// nothing is stored and the result is empty. A database failure rolls everything back and raises
// EDatabaseError. Uses the calling thread's connection for the alias.
std::optional<StoredMovement> StoreMovement(const std::string& alias, const Movement& movement);

}  // namespace catalogue
