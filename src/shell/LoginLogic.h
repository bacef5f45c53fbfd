#pragma once

// The parts of the login that need no window: the user lookup, the password or
// auto-login token check, and filling the logged-in user from the row found.

#include "data/DataSet.h"
#include "data/uDBFunc.h"

// The lookup by number (an integer) or by login name, the text always bound.
SqlStatement UserLookupStatement(const QString &userText);

enum class LoginDecision { UnknownUser, FillLogin, WrongPassword, Accepted };

// userText and password are the trimmed field texts; lookup is the opened lookup.
LoginDecision DecideLogin(const DataSet &lookup, const QString &userText, const QString &password,
                          bool autoLoginChecked, const QString &machineName);

// Copies the current row of a users result into vgUserLogado; nothing without a row.
void LerDadosUsuario(const DataSet &query);
