#pragma once

// The user lookups other windows share: a user by number, the user search window placed
// over its caller, and the "number - login" text the filter edits hold. Results stay in
// the shared users query, where the user register finds them.

#include <QString>

#include <functional>

class QWidget;

// Opens the user search 5 pixels right of and 88 below the owner's top-left corner; true
// when a row was picked (it is then current in the users query).
bool PickUser(QWidget *owner);
// Loads user `number` into the users query; true when it exists. Throws DbError.
bool LoadUser(int number);
// "number - login" of the users query's current row, both trimmed.
QString UserIdLogin();
// A number, or a text that begins with one ("3 - BRUNO"), is looked up by number; any
// other text opens the user search. The result is "number - login", or empty (then
// `notFound` runs when a number was not found). Database errors are shown and give an
// empty result.
// The rule both text lookups share: a number, or a text that begins with one, goes to
// `load` (then `idName`, or `notFound` and nothing); other text goes to `search` (then
// `idName`, or nothing). Database errors are shown and give nothing.
QString LookupByNumberOrSearch(QWidget *owner, const QString &typed,
                               const std::function<bool(int)> &load,
                               const std::function<bool(const QString &)> &search,
                               const std::function<QString()> &idName,
                               const std::function<void()> &notFound);

QString LookupUserText(QWidget *owner, const QString &typed, const std::function<void()> &notFound);
