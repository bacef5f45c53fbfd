/*
 * Opens and closes the main and the pulse connection, copies rows into in-memory tables, and
 * builds and runs the statements that save an edited row. A save takes its statement from
 * CopyAsUpOrIns and runs it with ExecScriptSRV; when an update gives back no key, ChangedElsewhere
 * reads the row again to tell why. Both get their conditions from changedUpdate, so they agree on
 * what counts as a change. A repeatable insert takes its number from ReserveKey before
 * CopyAsUpsert uses it. The connections belong to MDServidor, which must have been created before
 * they are used.
 */
#include "uDBFunc.h"

#include "PgValues.h"
#include "foundation/uFunc.h"
#include "uMDServidor.h"

#include <QRegularExpression>
#include <QSignalBlocker>

#include <atomic>

namespace {

// A static inside the function is built at its first use, so setting the hook does not depend on
// the order in which files initialise their globals.
std::function<void(const QString &)> &reconnectHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Tested and set in one step by TestaLink, so that of two threads arriving together just one shows
// the window.
std::atomic<bool> reconnectShowing{false};

// Columns left out of the statements. The names are compared with their case: a stored column
// XXTOTAL is skipped, xxtotal is written.
bool isSkipped(const FieldDef &f)
{
    return !f.stored || f.name == u"ID_CHAVE" || f.name == u"ID_CHAVEMASTER" ||
           f.name == u"MAPCAMPO" || f.name.startsWith(u"XX");
}

// An inner quote is doubled, as SQL requires: a"b becomes "a""b". Between quotes the server no
// longer folds the case, so the name has to match the column's exactly.
QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Table names go into the SQL text without quotes, so a dot, a space, a quote or a leading digit
// is refused here. 42602 is PostgreSQL's code for an invalid name.
void checkPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("42602"), QStringLiteral("nome inválido: ") + name);
}

// Goes by the ending alone, in any case, so a foreign key ending in _ID counts as well: left
// empty, it is omitted from the insert and takes the column's default.
bool isInsertKey(const FieldDef &f)
{
    return f.name.toUpper().endsWith(u"_ID");
}

} // namespace

void SetReconnectWindowHook(std::function<void(const QString &)> hook)
{
    reconnectHook() = std::move(hook);
}

bool HasReconnectWindow()
{
    return bool(reconnectHook());
}

void TestaLink(const QString &reason)
{
    // One reconnect window at a time: a second caller does not open another.
    if (reconnectShowing.exchange(true))
        return;
    // Clears the flag also when the hook throws; otherwise the window could not be shown again. It
    // is declared after the early return, so a second caller does not clear the flag of the first.
    struct Reset {
        ~Reset() { reconnectShowing = false; }
    } reset;
    if (reconnectHook())
        reconnectHook()(reason);
}

bool ConnectServ()
{
    PgConnection &c = MDServidor->SrvConnect1;
    // In use further up this thread's stack: open as far as anyone here can tell.
    if (c.awaitedHere())
        return c.isOpen();
    // Opened again when the server closed it meanwhile: after a switch to a standby, the
    // first statement of an idle workstation goes to the new primary.
    try {
        c.open();
    } catch (const std::exception &e) {
        TestaLink(QString::fromUtf8(e.what()));
        // False even if the connection was restored while the window was showing: a caller that
        // wants to go on has to ask again.
        return false;
    }
    return c.isOpen();
}

bool ReConnectServ()
{
    PgConnection &c = MDServidor->SrvConnect1;
    try {
        c.close();
        c.open();
    } catch (const std::exception &e) {
        TestaLink(QString::fromUtf8(e.what()));
    }
    return false;
}

// Id 12 and login ana are stated as 12:ana. An empty habId states an empty text, whatever the
// login holds.
void StateProgramUser(const QString &habId, const QString &login)
{
    MDServidor->SrvConnect1.setProgramUser(habId.isEmpty() ? QString() : habId + u':' + login);
}

void CommitServ()
{
    MDServidor->SrvConnect1.close();
}

void RollBackServ() {}

void ConnectLocal() {}

// Unlike ConnectServ, a failed open shows no window and is reported by the return value alone.
bool ConnectPulser()
{
    PgConnection &c = MDServidor->fdcPulse;
    if (c.isOpen())
        return true;
    try {
        c.open();
    } catch (const std::exception &) {
        return false;
    }
    return c.isOpen();
}

void CommitPulser()
{
    MDServidor->fdcPulse.close();
}

void RollBackPulser() {}

void CommitPulserTemp() {}

// Copies the column definitions but no rows. The old definitions are cleared first, so that
// cloning into the same table twice does not add the columns twice.
void ClonarDataSet(const DataSet &vpOrigem, MemTable &vpDestino)
{
    vpDestino.clearFields();
    for (const FieldDef &f : vpOrigem.fields())
        vpDestino.addField(f);
    vpDestino.createDataSet();
}

// Appends the source's current row. Values go by column name, so the two column orders may differ,
// and they are passed on without the trimming and cutting that TransfereDadosTabela does.
void TransfereDadosReg(const DataSet &vpOrigem, MemTable &vpDestino)
{
    if (!vpOrigem.isActive())
        return;
    vpDestino.open();
    vpDestino.append();
    const QList<FieldDef> &fields = vpOrigem.fields();
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).stored)
            vpDestino.setValue(fields.at(i).name, vpOrigem.value(int(i)));
    vpDestino.post();
}

// Adds every row of the source to those already in vpDestino. The source's cursor ends on its
// first row, not where it stood before; an inactive or empty source changes nothing.
void TransfereDadosTabela(DataSet &vpOrigem, MemTable &vpDestino)
{
    if (!vpOrigem.isActive() || vpOrigem.isEmpty())
        return;
    vpDestino.open();
    const QList<FieldDef> &fields = vpOrigem.fields();
    // Looked up once for all rows: the column's position in vpDestino, and the width its text is
    // cut to. A stored column missing there stops the copy before any row is read; an unstored one
    // keeps -1, which the row loop never uses.
    QList<int> target, width;
    for (const FieldDef &f : fields) {
        const int at = vpDestino.fieldIndex(f.name);
        if (at < 0 && f.stored)
            throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente: ") + f.name);
        target << at;
        width << (at >= 0 ? vpDestino.fields().at(at).displayWidth() : 0);
    }
    // Built apart and added in one step: a table that took its rows one by one would look
    // at all of them again for every row.
    QList<Row> rows;
    rows.reserve(vpOrigem.recordCount());
    // Keeps whatever listens to the source from following the cursor through every row. It lasts
    // to the end of the function, so the final first() is silent too.
    const QSignalBlocker quiet(vpOrigem);
    for (vpOrigem.first(); !vpOrigem.eof(); vpOrigem.next()) {
        Row row(vpDestino.fields().size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!fields.at(i).stored)
                continue;
            const Value v = vpOrigem.value(int(i));
            // Trimmed before it is cut, so that blanks do not use up the column's width. A NULL
            // stays NULL instead of becoming an empty text.
            row[target.at(i)] = v ? Value(CutText(Trim(*v), width.at(i))) : std::nullopt;
        }
        rows << std::move(row);
    }
    vpDestino.appendRows(std::move(rows));
    vpOrigem.first();
}

namespace {

// The columns an insert writes, their placeholders and values. With a key given, the key
// column is written with it; without, an empty key is left to the server.
struct InsertParts {
    QStringList columns, placeholders;
    QList<Value> params;
};

InsertParts insertParts(const DataSet &vpTabela, int keyField, const QString &key)
{
    InsertParts parts;
    for (qsizetype i = 0; i < vpTabela.fields().size(); ++i) {
        const FieldDef &f = vpTabela.fields().at(i);
        if (isSkipped(f))
            continue;
        // With keyField -1 no index matches and every value comes from the buffer. A NULL is
        // handed on as an empty text, so toServer sees no difference between the two.
        const QString text = i == keyField ? key : vpTabela.value(int(i)).value_or(QString());
        if (isInsertKey(f) && Trim(text).isEmpty())
            continue; // the server assigns the key
        // Added before the placeholder is made, so that the list's size is the placeholder's
        // number: the first column written gets 1 even when others before it were skipped.
        parts.params << PgValues::toServer(f, text);
        parts.columns << quoted(f.name);
        parts.placeholders << PgValues::placeholder(f, int(parts.params.size()));
    }
    return parts;
}

QString insertSql(const QString &table, const InsertParts &parts)
{
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
           parts.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           parts.placeholders.join(QStringLiteral(", ")) + u')';
}

} // namespace

SqlStatement CopyAsInsert(const DataSet &vpTabela, const QString &vpNomeTabela)
{
    checkPlainName(vpNomeTabela);
    const InsertParts parts = insertParts(vpTabela, -1, QString());
    // PostgreSQL accepts no INSERT with an empty column list, so an empty statement stands for
    // nothing to insert.
    if (parts.columns.isEmpty())
        return {};
    return {insertSql(vpNomeTabela, parts), parts.params};
}

SqlStatement CopyAsUpsert(const DataSet &vpTabela, const QString &vpNomeTabela,
                          const QString &vpCampoID, const QString &key)
{
    checkPlainName(vpNomeTabela);
    const int keyField = vpTabela.fieldIndex(vpCampoID);
    int keyValue = 0;
    if (keyField < 0 || !TryStrToInt(Trim(key), keyValue))
        throw DbError(QStringLiteral("22P02"), QStringLiteral("chave inválida: ") + key);
    // The key is sent as the number that was read from it, so blanks around it are gone: " 42 "
    // goes out as 42.
    const InsertParts parts = insertParts(vpTabela, keyField, QString::number(keyValue));
    const QString keyName = quoted(vpTabela.fields().at(keyField).name);
    QStringList assignments;
    for (const QString &c : parts.columns)
        if (c != keyName)
            assignments << c + QStringLiteral(" = EXCLUDED.") + c;
    // DO UPDATE needs at least one assignment, and DO NOTHING would leave RETURNING without a row
    // on a conflict. Setting the key to itself returns it and changes no value.
    if (assignments.isEmpty())
        assignments << keyName + QStringLiteral(" = EXCLUDED.") + keyName;
    // ON CONFLICT needs a unique index or primary key on the key column; without one the server
    // refuses the statement.
    return {insertSql(vpNomeTabela, parts) + QStringLiteral(" ON CONFLICT (") + keyName +
                QStringLiteral(") DO UPDATE SET ") + assignments.join(QStringLiteral(", ")) +
                QStringLiteral(" RETURNING ") + keyName,
            parts.params};
}

QString ReserveKey(const QString &vpNomeTabela, const QString &vpCampoID)
{
    // pg_get_serial_sequence takes the column name literally, without folding its case, so CLI_ID
    // has to go in as cli_id. A number drawn by nextval is not given back: a save that is never
    // sent leaves a gap.
    return ExecScriptSRV({QStringLiteral("SELECT nextval(pg_get_serial_sequence($1, $2))"),
                          {vpNomeTabela.toLower(), vpCampoID.toLower()}});
}

// Assigns every column that is not skipped, changed or not, and has the key as its only condition;
// the comparison with what was read belongs to CopyAsUpOrIns.
SqlStatement CopyAsUpdate(const DataSet &vpTabela, const QString &vpNomeTabela,
                          const QString &vpCampoID)
{
    if (!vpTabela.isActive() || vpTabela.isEmpty())
        return {};
    checkPlainName(vpNomeTabela);
    const int key = vpTabela.fieldIndex(vpCampoID);
    if (key < 0)
        return {};
    QStringList assignments;
    SqlStatement st;
    for (qsizetype i = 0; i < vpTabela.fields().size(); ++i) {
        const FieldDef &f = vpTabela.fields().at(i);
        if (isSkipped(f))
            continue;
        st.params << PgValues::toServer(f, vpTabela.value(int(i)).value_or(QString()));
        assignments << quoted(f.name) + QStringLiteral(" = ") +
                           PgValues::placeholder(f, int(st.params.size()));
    }
    const QString keyText = Trim(vpTabela.value(key).value_or(QString()));
    // An empty key gives an empty statement, which ExecScriptSRV takes as nothing to do, whereas a
    // key that is not a number throws below.
    if (assignments.isEmpty() || keyText.isEmpty())
        return {};
    int keyValue = 0;
    if (!TryStrToInt(keyText, keyValue))
        throw DbError(QStringLiteral("22P02"), QStringLiteral("chave inválida: ") + keyText);
    // Added last, so that the list's size is the key's number in the WHERE clause: with three
    // columns assigned, the key is $4.
    st.params << QString::number(keyValue);
    st.sql = QStringLiteral("UPDATE ") + vpNomeTabela + QStringLiteral(" SET ") +
             assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
             quoted(vpTabela.fields().at(key).name) + QStringLiteral(" = $") +
             QString::number(st.params.size());
    return st;
}

namespace {

// The text a column's value is sent as, or nothing when it does not read as its type.
std::optional<Value> sentAs(const FieldDef &f, const QString &text)
{
    try {
        return PgValues::toServer(f, text);
    } catch (const DbError &) {
        return std::nullopt;
    }
}

// An update of the columns an editor changed, guarded by what it read there.
struct ChangedUpdate {
    QString keyName; // quoted
    QList<int> fields;
    QStringList assignments; // "c" = $n
    QStringList asRead;      // the column holds what was read, or already the new value
    QList<Value> params;     // the key's comes last
};

// Each changed column takes two parameters, its new value and then the value read, and the key
// follows them. With two columns changed these are 1 to 4 and the key is $5; with none changed the
// key is $1.
ChangedUpdate changedUpdate(const DataSet &vpTabela, const QString &vpNomeTabela,
                            const QString &vpCampoID, const RowAsRead &read)
{
    checkPlainName(vpNomeTabela);
    const int key = vpTabela.fieldIndex(vpCampoID);
    if (key < 0)
        throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente: ") + vpCampoID);
    const QString keyText = Trim(vpTabela.value(key).value_or(QString()));
    int keyValue = 0;
    if (!TryStrToInt(keyText, keyValue))
        throw DbError(QStringLiteral("22P02"), QStringLiteral("chave inválida: ") + keyText);
    ChangedUpdate u;
    u.keyName = quoted(vpTabela.fields().at(key).name);
    for (qsizetype i = 0; i < vpTabela.fields().size(); ++i) {
        const FieldDef &f = vpTabela.fields().at(i);
        if (isSkipped(f) || i == key)
            continue;
        const QString now = Trim(vpTabela.value(int(i)).value_or(QString()));
        // A column beyond the end of read.shown counts as read empty, so any text in it is a
        // change.
        const Value shown = i < read.shown.size() ? read.shown.at(i) : Value();
        const QString was = Trim(shown.value_or(QString()));
        if (now == was)
            continue;
        // Typed differently but sent alike ("1.234,56" and "1234,56"): no change.
        const std::optional<Value> sentNow = sentAs(f, now);
        // sentNow is tested first because two texts that both fail to read would compare equal as
        // "nothing", and the edit would be dropped silently. This way it goes on to toServer
        // below, which throws.
        if (sentNow && sentNow == sentAs(f, was))
            continue;
        const QString name = quoted(f.name);
        u.params << PgValues::toServer(f, now); // a value that does not read is refused here
        const QString value = PgValues::placeholder(f, int(u.params.size()));
        // What was read, as the server sent it; the server reads it as the column's type.
        // Without it (a row that was not read from a query), as the program held it.
        QString before;
        if (i < read.server.size()) {
            u.params << read.server.at(i);
            before = u'$' + QString::number(u.params.size());
        } else {
            u.params << PgValues::toServer(f, was);
            before = PgValues::placeholder(f, int(u.params.size()));
        }
        u.fields << int(i);
        u.assignments << name + QStringLiteral(" = ") + value;
        // IS NOT DISTINCT FROM is true for two NULLs, where = would give NULL: a column read as
        // NULL passes as long as it is still NULL.
        u.asRead << u'(' + name + QStringLiteral(" IS NOT DISTINCT FROM ") + before +
                        QStringLiteral(" OR ") + name + QStringLiteral(" IS NOT DISTINCT FROM ") +
                        value + u')';
    }
    u.params << QString::number(keyValue);
    return u;
}

} // namespace

SqlStatement CopyAsUpOrIns(const DataSet &vpTabela, const QString &vpNomeTabela,
                           const QString &vpCampoID, const RowAsRead &read)
{
    const int key = vpTabela.fieldIndex(vpCampoID);
    if (key < 0)
        throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente: ") + vpCampoID);
    if (Trim(vpTabela.value(key).value_or(QString())).isEmpty()) {
        SqlStatement st = CopyAsInsert(vpTabela, vpNomeTabela);
        if (!st.isEmpty())
            st.sql += QStringLiteral(" RETURNING ") + quoted(vpTabela.fields().at(key).name);
        return st;
    }
    const ChangedUpdate u = changedUpdate(vpTabela, vpNomeTabela, vpCampoID, read);
    const QString keyParam = u'$' + QString::number(u.params.size());
    // Reading the key back still tells an existing row from a deleted one, for which no row
    // returns.
    if (u.fields.isEmpty())
        return {QStringLiteral("SELECT ") + u.keyName + QStringLiteral(" FROM ") + vpNomeTabela +
                    QStringLiteral(" WHERE ") + u.keyName + QStringLiteral(" = ") + keyParam,
                u.params};
    // The lock time-out holds for this statement only (its own transaction), and is set
    // before the row is locked: a row held by an open transaction elsewhere makes the save
    // fail at once instead of queueing behind it, and others behind this one.
    return {QStringLiteral("UPDATE ") + vpNomeTabela + QStringLiteral(" SET ") +
                u.assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + u.keyName +
                QStringLiteral(" = ") + keyParam + QStringLiteral(" AND ") +
                u.asRead.join(QStringLiteral(" AND ")) +
                QStringLiteral(" AND set_config('lock_timeout', '%1ms', true) IS NOT NULL")
                    .arg(SaveLockTimeoutMs) +
                QStringLiteral(" RETURNING ") + u.keyName,
            u.params};
}

// Needs the same buffer row and the same read values as the save it explains, since changedUpdate
// derives the conditions from them anew. A result with gone false and no columns means that the
// row met all the conditions when it was read here.
SaveConflict ChangedElsewhere(const DataSet &vpTabela, const QString &vpNomeTabela,
                              const QString &vpCampoID, const RowAsRead &read)
{
    const ChangedUpdate u = changedUpdate(vpTabela, vpNomeTabela, vpCampoID, read);
    QStringList columns{u.keyName};
    for (qsizetype c = 0; c < u.fields.size(); ++c)
        columns << quoted(vpTabela.fields().at(u.fields.at(c)).name) << u.asRead.at(c);
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + vpNomeTabela + QStringLiteral(" WHERE ") +
                        u.keyName + QStringLiteral(" = $") + QString::number(u.params.size());
    PgConnection &c = MDServidor->SrvConnect1;
    // Opened directly and not through ConnectServ, so a failure reaches the caller as an exception
    // and shows no reconnect window.
    c.open();
    const PgRawResult now = c.query(sql, u.params);
    SaveConflict found;
    if (now.rowCount() == 0) {
        found.gone = true;
        return found;
    }
    for (qsizetype i = 0; i < u.fields.size(); ++i) {
        // The key is at 0, then come pairs of value and condition. With two columns changed, the
        // values are at 1 and 3 and their conditions at 2 and 4.
        const int value = int(1 + 2 * i);
        // PostgreSQL sends a boolean as t or f, and these conditions never give NULL. True means
        // that the column does not stand in the way of the save.
        if (now.serverText(0, value + 1) == Value(QStringLiteral("t")))
            continue;
        found.columns << SaveConflict::Column{u.fields.at(i), now.value(0, value),
                                              now.serverText(0, value)};
    }
    return found;
}

QString ExecScriptSRV(const SqlStatement &StrScript)
{
    if (StrScript.isEmpty())
        return {};
    SharedQuery &q = MDServidor->SqlScript;
    q.setSql(LimpaSql(StrScript.sql), StrScript.params);
    q.open();
    // A statement without RETURNING has no fields; an update whose conditions failed has fields
    // but no row. Both give the empty text, so a save reads it as "no row written".
    if (q.fields().isEmpty() || q.isEmpty())
        return {};
    QStringList values;
    // NULL and empty text look alike in the result: 5, NULL and x give "5,,x".
    for (qsizetype i = 0; i < q.fields().size(); ++i)
        values << q.value(int(i)).value_or(QString());
    return values.join(u',');
}

QString SingleValue(SharedQuery &q, const QString &sql, const QList<Value> &params)
{
    q.setSql(sql, params);
    q.open();
    const QString value = q.isEmpty() ? QString() : q.value(0).value_or(QString());
    q.close();
    return value;
}

const QString PulseChannel = QStringLiteral("pulsezimbeta");

PulseReset ResetPulse(SharedQuery &q, int value)
{
    try {
        // The cast to int makes the answer 1 or 0, so the comparison does not depend on how a
        // boolean is turned into text.
        const bool settled = SingleValue(q, QStringLiteral("SELECT pulsezimbeta_reset($1)::int"),
                                         {QString::number(value)}) == u"1";
        return settled ? PulseReset::Done : PulseReset::WritersOpen;
    } catch (const DbError &e) {
        // When the statement throws, SingleValue does not get to its own close, so the query is
        // closed here before it is used again or handed back.
        q.close();
        if (e.sqlState() == u"55P03") // lock not available: given up at once
            return PulseReset::Locked;
        // 42883 is PostgreSQL's code for an undefined function. It alone leads on to the ALTER
        // SEQUENCE below; other errors go to the caller.
        if (e.sqlState() != u"42883") // a database made before the reset function
            throw;
    }
    // The reset of older databases, which waits for the writers instead; the value is one
    // of the three of the protocol.
    q.setSql(value == 0 ? QStringLiteral("ALTER SEQUENCE pulsezimbeta RESTART")
                        : QStringLiteral("ALTER SEQUENCE pulsezimbeta RESTART WITH %1").arg(value));
    // ALTER SEQUENCE takes no bound parameters, which is why the number stands in the text.
    q.execSql();
    return PulseReset::Done;
}

// Has no path for older databases: without the server function it throws. Ask after ResetPulse has
// returned WritersOpen, which its ALTER SEQUENCE path never does.
bool PulseWritersOpen(SharedQuery &q)
{
    return SingleValue(q, QStringLiteral("SELECT pulsezimbeta_writers_open()::int")) == u"1";
}
