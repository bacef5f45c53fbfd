#pragma once

// Opening and closing the two connections, copying rows into in-memory tables, and
// turning a working copy's row into one INSERT or UPDATE with bound parameters.

#include "MemTable.h"
#include "SharedQuery.h"

#include <functional>

// Shows the reconnect window modally, with what went wrong, and returns when it has
// closed. The windows side sets it; without one, a failed open simply returns false.
void SetReconnectWindowHook(std::function<void(const QString &reason)> hook);

bool ConnectServ();
bool ReConnectServ(); // always false
void CommitServ();
void RollBackServ();
void ConnectLocal();
bool ConnectPulser();
void CommitPulser();
void RollBackPulser();
void CommitPulserTemp();
void TestaLink(const QString &reason = QString());
// How a reset of the dashboards' change counter ended.
enum class PulseReset {
    Done,        // set; every move before it belongs to a committed or ended transaction
    WritersOpen, // set, but a transaction that moved it before is still open
    Locked,      // something else holds the counter locked: left as it is, at once
};
// Sets the dashboards' change counter on the query's connection: 0 after a reload, 7 when
// a board shows up, 6 for "Atualiza DashBoard". Never waits for a writer.
PulseReset ResetPulse(SharedQuery &q, int value);
// Whether a transaction that moved the counter is still open (see PulseReset::WritersOpen).
bool PulseWritersOpen(SharedQuery &q);
// Whether the windows side has set the reconnect window.
bool HasReconnectWindow();

void ClonarDataSet(const DataSet &vpOrigem, MemTable &vpDestino);
void TransfereDadosReg(const DataSet &vpOrigem, MemTable &vpDestino);
void TransfereDadosTabela(DataSet &vpOrigem, MemTable &vpDestino);

// Build statements from the current row of the buffer. Table and key names are the
// program's own; a name that is not a plain SQL name throws DbError, as does a value
// that does not read as its column's type.
SqlStatement CopyAsInsert(const DataSet &vpTabela, const QString &vpNomeTabela);
SqlStatement CopyAsUpdate(const DataSet &vpTabela, const QString &vpNomeTabela,
                          const QString &vpCampoID);
SqlStatement CopyAsUpOrIns(const DataSet &vpTabela, const QString &vpNomeTabela,
                           const QString &vpCampoID);

// A new row's save that can be repeated safely: the insert of the buffer's row under a
// key reserved beforehand (ReserveKey) which, when that key already exists because an
// earlier run did reach the server, updates that row instead of adding another. Ends in a
// RETURNING clause with the key.
SqlStatement CopyAsUpsert(const DataSet &vpTabela, const QString &vpNomeTabela,
                          const QString &vpCampoID, const QString &key);
// The next value of the sequence behind the table's key column: the number the server
// would give the row, taken before the insert is sent.
QString ReserveKey(const QString &vpNomeTabela, const QString &vpCampoID);

// Runs the statement on the main connection (through SqlScript) and returns the values
// of its first row joined by ",", or the empty text. Server errors reach the caller.
QString ExecScriptSRV(const SqlStatement &StrScript);
