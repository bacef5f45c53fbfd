#pragma once

// The client lookups every window shares: a client by number, the client search window
// placed over its caller, and the "number - name" text the filter edits hold. Results
// stay in the shared clients query, where the client register finds them.

#include <QString>

#include <functional>

class QWidget;

// Opens the client search 5 pixels right of and 88 below the owner's top-left corner,
// with the session's client-kind filter set to `kind` ("-" any, "T" accountants, "C"
// clients); true when a row was picked (it is then current in the clients query).
bool PickClient(QWidget *owner, const QString &kind);
// Opens the client search centred on the screen, listing every client, with the session's
// client-kind filter set to `kind`; true when a row was picked.
bool PickAmongAllClients(QWidget *owner, const QString &kind);

// Loads client `number` into the clients query, restricted to rows whose kind holds
// `kind` unless it is empty; true when it exists. Throws DbError.
bool LoadClient(int number, const QString &kind = {});

// "number - trade name" of the clients query's current row, both trimmed.
QString ClientIdName();

// The lookup behind the filter edits: a number, or a text that begins with one ("12 -
// PADARIA"), is looked up by number; any other text lists the clients whose trade name
// holds it in the client search, to pick one. The result is "number - name", or empty
// when nothing was found (then `notFound` runs) or the search was left. Database errors
// are shown and give an empty result.
QString LookupClientText(QWidget *owner, const QString &typed,
                         const std::function<void()> &notFound);
