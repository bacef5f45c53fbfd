#include "uDBFunc.h"

#include "PgValues.h"
#include "foundation/uFunc.h"
#include "uMDServidor.h"

#include <QRegularExpression>
#include <QSignalBlocker>

#include <atomic>

namespace {

std::function<void(const QString &)> &reconnectHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::atomic<bool> reconnectShowing{false};

bool isSkipped(const FieldDef &f)
{
    return !f.stored || f.name == u"ID_CHAVE" || f.name == u"ID_CHAVEMASTER" ||
           f.name == u"MAPCAMPO" || f.name.startsWith(u"XX");
}

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void checkPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("42602"), QStringLiteral("nome inválido: ") + name);
}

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
    struct Reset {
        ~Reset() { reconnectShowing = false; }
    } reset;
    if (reconnectHook())
        reconnectHook()(reason);
}

bool ConnectServ()
{
    PgConnection &c = MDServidor->SrvConnect1;
    if (c.isOpen())
        return true;
    try {
        c.open();
    } catch (const std::exception &e) {
        TestaLink(QString::fromUtf8(e.what()));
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

void CommitServ()
{
    MDServidor->SrvConnect1.close();
}

void RollBackServ() {}

void ConnectLocal() {}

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

void ClonarDataSet(const DataSet &vpOrigem, MemTable &vpDestino)
{
    vpDestino.clearFields();
    for (const FieldDef &f : vpOrigem.fields())
        vpDestino.addField(f);
    vpDestino.createDataSet();
}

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

void TransfereDadosTabela(DataSet &vpOrigem, MemTable &vpDestino)
{
    if (!vpOrigem.isActive() || vpOrigem.isEmpty())
        return;
    vpDestino.open();
    const QList<FieldDef> &fields = vpOrigem.fields();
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
    const QSignalBlocker quiet(vpOrigem);
    for (vpOrigem.first(); !vpOrigem.eof(); vpOrigem.next()) {
        Row row(vpDestino.fields().size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!fields.at(i).stored)
                continue;
            const Value v = vpOrigem.value(int(i));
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
        const QString text = i == keyField ? key : vpTabela.value(int(i)).value_or(QString());
        if (isInsertKey(f) && Trim(text).isEmpty())
            continue; // the server assigns the key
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
    const InsertParts parts = insertParts(vpTabela, keyField, QString::number(keyValue));
    const QString keyName = quoted(vpTabela.fields().at(keyField).name);
    QStringList assignments;
    for (const QString &c : parts.columns)
        if (c != keyName)
            assignments << c + QStringLiteral(" = EXCLUDED.") + c;
    if (assignments.isEmpty())
        assignments << keyName + QStringLiteral(" = EXCLUDED.") + keyName;
    return {insertSql(vpNomeTabela, parts) + QStringLiteral(" ON CONFLICT (") + keyName +
                QStringLiteral(") DO UPDATE SET ") + assignments.join(QStringLiteral(", ")) +
                QStringLiteral(" RETURNING ") + keyName,
            parts.params};
}

QString ReserveKey(const QString &vpNomeTabela, const QString &vpCampoID)
{
    return ExecScriptSRV({QStringLiteral("SELECT nextval(pg_get_serial_sequence($1, $2))"),
                          {vpNomeTabela.toLower(), vpCampoID.toLower()}});
}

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
    if (assignments.isEmpty() || keyText.isEmpty())
        return {};
    int keyValue = 0;
    if (!TryStrToInt(keyText, keyValue))
        throw DbError(QStringLiteral("22P02"), QStringLiteral("chave inválida: ") + keyText);
    st.params << QString::number(keyValue);
    st.sql = QStringLiteral("UPDATE ") + vpNomeTabela + QStringLiteral(" SET ") +
             assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
             quoted(vpTabela.fields().at(key).name) + QStringLiteral(" = $") +
             QString::number(st.params.size());
    return st;
}

SqlStatement CopyAsUpOrIns(const DataSet &vpTabela, const QString &vpNomeTabela,
                           const QString &vpCampoID)
{
    const int key = vpTabela.fieldIndex(vpCampoID);
    if (key < 0)
        throw DbError(QStringLiteral("42703"), QStringLiteral("coluna inexistente: ") + vpCampoID);
    SqlStatement st = Trim(vpTabela.value(key).value_or(QString())).isEmpty()
                          ? CopyAsInsert(vpTabela, vpNomeTabela)
                          : CopyAsUpdate(vpTabela, vpNomeTabela, vpCampoID);
    if (st.isEmpty())
        return st;
    st.sql += QStringLiteral(" RETURNING ") + quoted(vpTabela.fields().at(key).name);
    return st;
}

QString ExecScriptSRV(const SqlStatement &StrScript)
{
    if (StrScript.isEmpty())
        return {};
    SharedQuery &q = MDServidor->SqlScript;
    q.setSql(LimpaSql(StrScript.sql), StrScript.params);
    q.open();
    if (q.fields().isEmpty() || q.isEmpty())
        return {};
    QStringList values;
    for (qsizetype i = 0; i < q.fields().size(); ++i)
        values << q.value(int(i)).value_or(QString());
    return values.join(u',');
}

PulseReset ResetPulse(SharedQuery &q, int value)
{
    try {
        q.setSql(QStringLiteral("SELECT pulsezimbeta_reset($1)::int AS settled"),
                 {QString::number(value)});
        q.open();
        const bool settled = !q.isEmpty() && q.text(QStringLiteral("settled")) == u"1";
        q.close();
        return settled ? PulseReset::Done : PulseReset::WritersOpen;
    } catch (const DbError &e) {
        q.close();
        if (e.sqlState() == u"55P03") // lock not available: given up at once
            return PulseReset::Locked;
        if (e.sqlState() != u"42883") // a database made before the reset function
            throw;
    }
    // The reset of older databases, which waits for the writers instead; the value is one
    // of the three of the protocol.
    q.setSql(value == 0 ? QStringLiteral("ALTER SEQUENCE pulsezimbeta RESTART")
                        : QStringLiteral("ALTER SEQUENCE pulsezimbeta RESTART WITH %1").arg(value));
    q.execSql();
    return PulseReset::Done;
}

bool PulseWritersOpen(SharedQuery &q)
{
    q.setSql(QStringLiteral("SELECT pulsezimbeta_writers_open()::int AS open"));
    q.open();
    const bool open = !q.isEmpty() && q.text(QStringLiteral("open")) == u"1";
    q.close();
    return open;
}
