#pragma once

// The client search's statements: one line of text, whose first character chooses what
// is searched, becomes a SELECT over the clients with the text as bound parameters; and
// the order clause that the grid's column titles change.

#include "data/uDBFunc.h"

#include <optional>

// The number in front of " - " in a sector entry such as "4 - Suporte"; 0 when unreadable.
int SectorCode(const QString &setor);

struct ClientSearchRequest {
    QString text;       // as typed in the search box
    QString typeFilter; // the session filter's client kind: "-" (any), "C", "T", ...
    int sectorCode = 0; // of the logged-in user; 4 keeps searches to the kind filter
};

// The statement for the text, without an order clause; nothing for a blank text, or
// for "=" alone when no kind is known (see ClientSearchNeedsKind).
std::optional<SqlStatement> BuildClientSearch(const ClientSearchRequest &request);
// "=" with no kind letter after it and no kind filter to stand for it.
bool ClientSearchNeedsKind(const ClientSearchRequest &request);

// The order after a click on the title of `field`: one key becomes the clicked one
// followed by the previous; two keys become the clicked one alone.
QString NextClientOrder(const QString &order, const QString &field);
QString DefaultClientOrder();
// The statement as sent, a page at a time: the search in the order given, then by client
// number, so that equal keys keep one order from page to page; backward, the exact
// reverse of that order (the end of the list read from its end).
QString ClientPageSql(const QString &statement, const QString &order, bool backward = false);
// How many clients the search finds.
QString ClientCountSql(const QString &statement);

// The last search and its order, kept for the whole run: reopening the search window
// shows the previous result, and a title click repeats the previous search.
extern SqlStatement StrComando;
extern QString vfOrderBy;
