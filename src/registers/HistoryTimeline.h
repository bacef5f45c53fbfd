#pragma once

// Reading the history the database keeps of appointments, clients and users (table
// historico, written by its triggers): the statements that fetch a record's changes or a
// period's, and the readable texts of each change, with the captions the windows give the
// fields, codes with their list entries, notes as a short excerpt and times in the
// program's format. The windows and the command line show the same texts.

#include "data/SharedQuery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The tables whose changes are kept, by the name the history stores.
namespace HistoryTable {
inline const QString appointments = QStringLiteral("zimbeta");
inline const QString clients = QStringLiteral("clientes");
inline const QString users = QStringLiteral("habilidades");
} // namespace HistoryTable

// One row of the history: one statement's change of one record.
struct HistoryEntry {
    qint64 id = 0;
    QString table;
    int key = 0;
    QString moment;  // as the server prints a timestamptz ("2026-12-14 13:32:05.1+00")
    QChar operation; // 'I', 'U' or 'D'
    QString changes; // the jsonb text: {"column": {"de": ..., "para": ...}, ...}
    QString user;    // the program user's login; empty outside the program
    QString station; // application_name of the session
    QString role;    // the database role
};

// One changed column, in words.
struct HistoryChange {
    QString caption;
    std::optional<QString> before; // empty: no value (NULL, or not part of the operation)
    std::optional<QString> after;
    bool hidden = false; // a value never shown (the password): only that it changed
    // "Situação: 0 - Agendado → 1 - Em Visita", "Senha: alterada", "Tipo: 1 - Instalação".
    QString text(QChar operation) const;
};

// What to list: one record (table and key), a period, a user, or any mix of them.
struct HistoryFilter {
    QString table; // empty: every table
    int key = 0;   // with the table; 0: every record
    QDate from, to;
    QString user; // a program login, or a database role for changes made outside it
};

// The latest changes that match, newest first; `limit` rows at most. After a page, its
// last row's moment and id give the next (older) page.
SqlStatement HistoryStatement(const HistoryFilter &filter, int limit,
                              const HistoryEntry *after = nullptr);
// The rows of such a statement.
QList<HistoryEntry> HistoryEntriesFrom(const PgResult &result);

// The SQLSTATE of a statement on a table that is not there: a database made before the
// history was kept.
inline const QString HistoryMissingState = QStringLiteral("42P01");
// Says that the database keeps no history yet and how its owner adds it.
QString HistoryMissingText();

// The moment in the program's format, in this workstation's time: "14/12/2026 10:32:05".
QString HistoryMomentText(const QString &serverText);
// Who: the program user, or for a change made outside the program the database role.
QString HistoryWho(const HistoryEntry &entry);
// "Criado", "Alterado", "Excluído".
QString HistoryOperationText(QChar operation);
// "Agendamento 12", "Cliente 7", "Usuário 3".
QString HistoryRecordName(const QString &table, int key);
// The changed columns, in the order the windows show the fields.
QList<HistoryChange> HistoryChanges(const HistoryEntry &entry);

// The entries as aligned lines: moment, who, (workstation), [record,] then the change; a
// change of several columns continues on lines of its own under the first one.
QStringList HistoryTextLines(const QList<HistoryEntry> &entries, bool withRecord);

// The CSV columns, and one line of values per changed column (a record created or removed
// with nothing to list gets one line).
QStringList HistoryCsvHeader();
QList<QStringList> HistoryCsvRows(const HistoryEntry &entry);
