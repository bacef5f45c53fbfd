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
// Who the program works for from now on, told to the server on the connection that
// writes (the main one) for the history: at login, and with an empty habId at a switch of
// user. The other connections only read (the pulse's also resets the boards' counter).
void StateProgramUser(const QString &habId, const QString &login);
void CommitServ();
void RollBackServ();
void ConnectLocal();
bool ConnectPulser();
void CommitPulser();
void RollBackPulser();
void CommitPulserTemp();
void TestaLink(const QString &reason = QString());
// The first column of the first row a query returns, closed again; empty when no row or NULL.
QString SingleValue(SharedQuery &q, const QString &sql, const QList<Value> &params = {});
// How a reset of the dashboards' change counter ended.
enum class PulseReset {
    Done,        // set; every move before it belongs to a committed or ended transaction
    WritersOpen, // set, but a transaction that moved it before is still open
    Locked,      // something else holds the counter locked: left as it is, at once
};
// Sets the dashboards' change counter on the query's connection: 0 after a reload, 7 when
// a board shows up, 6 for "Atualiza DashBoard". Never waits for a writer.
// The channel on which every write to the appointments is announced.
extern const QString PulseChannel;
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

// A row as an editor read it, one value per column of its working copy: `server` as the
// server sent it (its own text forms; NULL where it was NULL or is not known), `shown` as
// the editor held it once its own work on a read was done. A column whose value differs
// from `shown` when it saves is one the editor changed; `server` is what the row must
// still hold there for the save to write it.
struct RowAsRead {
    Row server;
    Row shown;
};

// The statement that saves the buffer's current row, ending in RETURNING the key. An empty
// key: the insert of CopyAsInsert. Otherwise an update of the columns the editor changed
// since it read the row, and only of the row as it was read there: each of those columns
// must still hold what was read, or already hold what this save writes (so that the same
// save sent again after a lost answer does no harm). A change another workstation made
// meanwhile to another column stays; one made to the same column is never overwritten
// unawares: no row comes back, and ChangedElsewhere tells what happened. With no column
// changed, nothing is written and the key is only read back. The update does not wait
// longer than SaveLockTimeoutMs for a row another session holds.
SqlStatement CopyAsUpOrIns(const DataSet &vpTabela, const QString &vpNomeTabela,
                           const QString &vpCampoID, const RowAsRead &read);
constexpr int SaveLockTimeoutMs = 500;

// What a save of the buffer that came back without a row found on the server.
struct SaveConflict {
    bool gone = false; // no row has the key any more
    struct Column {
        int field;          // in the buffer
        Value theirs;       // what the row holds there now, in the program's form
        Value theirsAsSent; // the same as the server sent it
    };
    // The columns the save writes that hold neither what was read nor what it writes.
    QList<Column> columns;
};
// Reads the row again on the main connection and compares it the way the update does.
SaveConflict ChangedElsewhere(const DataSet &vpTabela, const QString &vpNomeTabela,
                              const QString &vpCampoID, const RowAsRead &read);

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
