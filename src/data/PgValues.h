#pragma once

// Conversions between the server's text forms (ISO dates under DateStyle ISO, money under
// lc_monetary C) and the program's: dd/mm/yyyy, dd/mm/yyyy hh:nn:ss with the time left
// out at midnight, hh:nn:ss, and "1234,56" for money.

#include "PgConnection.h"

namespace PgValues {

FieldType typeOfOid(unsigned oid);

// A server value in the program's text form. char(n) values are trimmed.
QString fromServer(FieldType type, unsigned oid, const char *raw, int length);

// A value in the program's text form as the server reads it, by the rules of the save
// statements: trimmed; empty gives NULL; dates and times in ISO form, timestamps to the
// second; money as a plain decimal; texts with "'", "`" and "´" replaced by a double
// quote. Throws DbError (22007 or 22P02) for a value that does not read as its type.
Value toServer(const FieldDef &field, const QString &text);

// The placeholder for parameter n of the field: "$n", or "$n::numeric::money" for money,
// whose text the server would otherwise read by its own monetary locale.
QString placeholder(const FieldDef &field, int n);

} // namespace PgValues
