#pragma once
// Internal to platform/db: the stored forms of values and the field type a declared column type means.
#include <string>
#include <string_view>

#include "platform/db/DataSet.h"
#include "platform/text/Regional.h"

namespace db {

// "YYYY-MM-DD HH:MM:SS"; the milliseconds are dropped.
std::string IsoDateTime(text::TDateTime t);
// The stored date forms: ISO with or without the time of day.
bool ParseIsoDateTime(std::string_view s, text::TDateTime& out);
// A regional short date with an optional long time after a blank; EConvertError otherwise.
text::TDateTime StrToDateTime(std::string_view s);
// INTEGER, REAL (quantities), TEXT, BOOLEAN, DATETIME, BLOB and their usual spellings.
bool FieldTypeFromDeclared(const char* declared, FieldType& type);
FieldType FieldTypeFromKind(Value::Kind kind);

}  // namespace db
