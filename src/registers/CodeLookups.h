#pragma once

// The rules of the code lookups, without their dialogs: what a stored or typed code reads
// as, and when a dialog is due. The pick dialogs are opened by uRotinas on top of these.

#include <QString>
#include <QStringList>

#include <optional>

class CodeList;

// The entry of a code (by its digits; no digits count as the list's own code), the
// fallback entry beyond the list, or nothing for an empty code (a dialog may then be
// opened by the caller).
std::optional<QString> LookupCode(const CodeList &list, const QString &vpStr);

// The regime entry of a number 0..3, or nothing (empty, not a number, out of range).
std::optional<QString> LookupRegime(const QString &vpStr);

// "Sim" when the first character of the untrimmed text is a capital S, "Não" for any other
// non-blank text, nothing for a blank one.
std::optional<QString> LookupSimNao(const QString &vpStr);

// A typed state is accepted when its trimmed text occurs anywhere in the stored state list
// (any fragment counts; the empty text does not).
bool StateAccepted(const QString &vpStr);

// The 28 entries the state dialog shows, in the order of the state list.
const QStringList &StateNames();
