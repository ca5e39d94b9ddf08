/*
 * Tests date and number conversions at the storage layer. It parses regional and ISO date texts
 * and refuses malformed or out-of-range ones with a conversion error. It also moves whole numbers
 * and fixed-point quantities between field types without overflow. The two table tests open a
 * catalogue database, edit one record and then cancel, so each can check what a refused value
 * leaves behind.
 */
#include "platform/db/Storage.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/db/Table.h"
#include "support/CatalogueDb.h"

namespace {

TEST(StorageTest, RegionalDateAndTimeTexts) {
    const struct { const char* text; text::DateParts p; } cases[] = {
        {"17.12.2026", {2026, 12, 17}},
        {"17.12.2026 9:05", {2026, 12, 17, 9, 5, 0, 0}},
        {"17.12.2026 09:05:03", {2026, 12, 17, 9, 5, 3, 0}},
        {"2026-12-17 23:59:59", {2026, 12, 17, 23, 59, 59, 0}},
    };
    // Parts a case leaves out are zero, so a date alone compares with midnight.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(db::StrToDateTime(c.text), text::EncodeDateTime(c.p)) << c.text;
}

// Each of these once reached a conversion that overflows, or was read past its end.
TEST(StorageTest, HostileDateAndTimeTextsAreConversionErrors) {
    const std::string longRun(300, '9');
    for (const std::string& bad :
         {"17.12.2026 " + longRun + ":00", "17.12.2026 12:" + longRun, "17.12.2026 12:00:" + longRun,
          std::string("17.12.2026 99999999999:00"), std::string("17.12.2026 12:30:"), std::string("17.12.2026 12:30:45:"),
          std::string("17.12.2026 -1:00"), std::string("17.12.2026 +1:00"), std::string("17.12.2026  1:00"),
          std::string("17.12.2026 24:00"), std::string("17.12.2026 12:60"), std::string("17.12.2026 12"),
          std::string("17.12.2026 "), std::string("17.12.2026 12:00 "), std::string("2000-01-01 00:00:3e9"),
          std::string("2000-01-01 00:00:nan"), std::string("2000-01-01 00:00:inf"), std::string("0000-01-01"),
          std::string("0000-12-31 23:59:59"), std::string("nan"), std::string("")}) {
        // The refused texts are digit runs that overflow, trailing or extra colons, signed or
        // space-padded hours, hour 24 or minute 60, a lone hour, trailing spaces, seconds in
        // exponent, nan or inf form, year 0, and empty text.
        EXPECT_THROW(db::StrToDateTime(bad), EConvertError) << bad;
    }
}

TEST(StorageTest, AHostileDateTypedIntoADateFieldIsRefusedAndNothingIsWritten) {
    CatalogueDb db;
    db.Exec("INSERT INTO BALANSE (BS_code,BS_date) VALUES (1,'2026-12-17 10:00:00')");
    db::Table moves;
    moves.SetDatabaseName(db.Alias());
    moves.SetTableName("BALANSE.DB");
    moves.Open();
    moves.Edit();
    for (const char* bad : {"2000-01-01 00:00:3e9", "2000-01-01 00:00:nan", "2000-01-01 25:00:00"})
        EXPECT_THROW(moves.FieldByName("BS_date").SetAsString(bad), EConvertError) << bad;
    moves.Cancel();
    // After the refusals Cancel leaves the stored value unchanged, and the field still shows it in
    // regional form.
    EXPECT_EQ(db.Scalar("SELECT BS_date||'' FROM BALANSE"), "2026-12-17 10:00:00");
    EXPECT_EQ(moves.FieldByName("BS_date").AsString(), "17.12.2026 10:00:00");
    // Year 0 is before the first date: the stored form is refused like any other text that is no date.
    text::TDateTime t = 0;
    EXPECT_FALSE(db::ParseIsoDateTime("0000-01-01 00:00:00", t));
    EXPECT_TRUE(db::ParseIsoDateTime("0001-01-01 00:00:00", t));
    EXPECT_EQ(t, text::EncodeDateTime({1, 1, 1}));
}

TEST(StorageTest, WholeNumbersAndQuantitiesCrossFieldTypesWithoutOverflow) {
    CatalogueDb db;
    db::Table items;
    items.SetDatabaseName(db.Alias());
    items.SetTableName("REACTIV.DB");
    items.Open();
    items.Append();
    db::Field& stock = items.FieldByName("R_current_quant");
    db::Field& code = items.FieldByName("R_code");
    for (int64_t whole : {INT64_MAX, INT64_MIN, int64_t{922337203685478}})
        EXPECT_THROW(stock.SetAsLargeInt(whole), EConvertError) << whole;
    stock.SetAsLargeInt(-922337203685477);
    // -922337203685477 fits and reads back scaled as -9223372036854770000.
    EXPECT_EQ(stock.AsCurrency(), -9223372036854770000);
    code.SetAsCurrency(INT64_MAX);  // rounded to whole units, halves away from zero
    // INT64_MAX as currency is 922337203685477.5807 units, which rounds up to 922337203685478.
    EXPECT_EQ(code.AsLargeInt(), 922337203685478);
    code.SetAsCurrency(-25000);
    // -25000 is -2.5, rounded away from zero to -3, while 24999 is 2.4999 and rounds to 2.
    EXPECT_EQ(code.AsInteger(), -3);
    code.SetAsCurrency(24999);
    EXPECT_EQ(code.AsInteger(), 2);
    // Cancel drops the appended record, so nothing is written.
    items.Cancel();
}

}  // namespace
