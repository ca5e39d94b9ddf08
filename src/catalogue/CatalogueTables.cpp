/*
 * Formats values for statement text and stores one stock movement. StoreMovement works in one
 * transaction through three steps in order: it reads the item row and its stock, counts BALANSE to
 * number the movement, then inserts the movement and updates the stock. Every exit either commits
 * or rolls back, and a failure is rethrown after the rollback.
 */
#include "catalogue/CatalogueTables.h"

#include "platform/Exception.h"
#include "platform/db/Database.h"
#include "platform/db/LatestReader.h"
#include "platform/db/Query.h"
#include "platform/text/Codepage.h"

namespace catalogue {

// Condition forms are bare and value forms are quoted: IntCondition(12) gives 12, IntValue(12)
// gives '12', BoolValue(false) gives 'False'.
std::string IntCondition(int64_t value) { return text::IntToStr(value); }
std::string IntValue(int64_t value) { return "'" + text::IntToStr(value) + "'"; }
std::string BoolCondition(bool value) { return value ? "True" : "False"; }
std::string BoolValue(bool value) { return "'" + BoolCondition(value) + "'"; }

std::string QuantValue(int64_t quant) {
    std::string s = text::QuantToStr(quant);
    // QuantToStr follows the regional separator, so its first comma becomes a dot: 12,5 gives
    // '12.5'.
    if (const size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    return "'" + s + "'";
}

std::string DateValue(text::TDateTime date) { return "'" + text::DateToStr(date) + "'"; }

std::string NameSearchPattern(const std::string& typed) { return "%" + text::LowerCase(typed) + "%"; }

std::optional<StoredMovement> StoreMovement(const std::string& alias, const Movement& m) {
    db::Database database(alias);
    database.StartTransaction();
    // A movement changes stocks and movements only: the names shared by the pages stay as they are.
    db::QuietWrite quiet(alias);
    try {
        db::Query item;
        item.SetDatabaseName(alias);
        item.SQL.Add("SELECT rowid,R_current_quant,R_name FROM REACTIV WHERE R_code=:code");
        // The kind filter is added only under the desktop rule; IFNULL makes a row with no kind
        // count as not equipment.
        if (m.rule == ItemRule::CodeAndKindLastRow) item.SQL.Add("AND IFNULL(is_equipment,0)=:kind");
        // Ordering by rowid, first or last, decides which row among those sharing the code
        // supplies the stock.
        item.SQL.Add(m.rule == ItemRule::CodeFirstRow ? "ORDER BY rowid LIMIT 1" : "ORDER BY rowid DESC LIMIT 1");
        item.ParamByName("code").SetAsInteger(m.code);
        if (m.rule == ItemRule::CodeAndKindLastRow) item.ParamByName("kind").SetAsBoolean(m.isEquipment);
        item.Open();
        // When no row matches, nothing has been written yet; the rollback only ends the
        // transaction.
        if (item.IsEmpty()) {
            database.Rollback();
            return std::nullopt;
        }
        StoredMovement stored;
        const int64_t rowid = item.FieldByName("rowid").AsLargeInt();
        stored.oldStock = item.FieldByName(field::R_current_quant).AsCurrency();
        stored.name = item.FieldByName(field::R_name).AsString();
        // With no direction given, a quantity above the stock is incoming. With a stock of 5, a
        // quantity of 8 is an input giving 13; a quantity of 3 is an output giving 2.
        stored.isInput = m.isInput.value_or(m.quantity > stored.oldStock);
        // A stock beyond the fixed-point range is refused, never wrapped.
        if (stored.isInput ? __builtin_add_overflow(stored.oldStock, m.quantity, &stored.newStock)
                           : __builtin_sub_overflow(stored.oldStock, m.quantity, &stored.newStock))
            throw Exception("Floating point overflow");

        db::Query count;
        count.SetDatabaseName(alias);
        count.SQL.Add("SELECT count(*) FROM BALANSE");
        count.Open();
        // With 41 rows in BALANSE, the new movement gets the number 42.
        stored.number = count.Fields(0).AsInteger() + 1;

        db::Query write;
        write.SetDatabaseName(alias);
        write.SQL.Add("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment)");
        write.SQL.Add("VALUES (:number,:code,:input,:quant,:date,:comment)");
        write.ParamByName("number").SetAsInteger(stored.number);
        write.ParamByName("code").SetAsInteger(m.code);
        write.ParamByName("input").SetAsBoolean(stored.isInput);
        write.ParamByName("quant").SetAsCurrency(m.quantity);
        write.ParamByName("date").SetAsDateTime(m.date);
        write.ParamByName("comment").SetAsString(m.comment);
        write.ExecSQL();
        // The row counts of both statements are summed and given to the quiet writer only after
        // the commit.
        int64_t rows = write.RowsAffected();

        write.SQL.Clear();
        // The desktop rule updates only the row it read. The other rules set every row with the
        // code to the stock computed from the one row read.
        if (m.rule == ItemRule::CodeAndKindLastRow) {
            write.SQL.Add("UPDATE REACTIV SET R_current_quant=:stock WHERE rowid=:row");
            write.ParamByName("row").SetAsLargeInt(rowid);
        } else {
            write.SQL.Add("UPDATE REACTIV SET R_current_quant=:stock WHERE R_code=:code");
            write.ParamByName("code").SetAsInteger(m.code);
        }
        write.ParamByName("stock").SetAsCurrency(stored.newStock);
        write.ExecSQL();
        rows += write.RowsAffected();
        database.Commit();
        quiet.Committed(rows);
        return stored;
    } catch (...) {
        database.Rollback();
        throw;
    }
}

}  // namespace catalogue
