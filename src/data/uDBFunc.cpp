#include "uDBFunc.h"

#include "PgValues.h"
#include "foundation/uFunc.h"
#include "uMDServidor.h"

#include <QRegularExpression>
#include <QSignalBlocker>

#include <atomic>

namespace {

std::function<void()> &reconnectHook()
{
    static std::function<void()> hook;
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

void SetReconnectWindowHook(std::function<void()> hook)
{
    reconnectHook() = std::move(hook);
}

void TestaLink()
{
    // One reconnect window at a time: a second caller does not open another.
    if (reconnectShowing.exchange(true))
        return;
    struct Reset {
        ~Reset() { reconnectShowing = false; }
    } reset;
    if (reconnectHook())
        reconnectHook()();
}

bool ConnectServ()
{
    PgConnection &c = MDServidor->SrvConnect1;
    if (c.isOpen())
        return true;
    try {
        c.open();
    } catch (const std::exception &) {
        TestaLink();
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
    } catch (const std::exception &) {
        TestaLink();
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
    QList<int> target;
    for (const FieldDef &f : fields)
        target << vpDestino.fieldIndex(f.name);
    const QSignalBlocker quiet(vpOrigem);
    for (vpOrigem.first(); !vpOrigem.eof(); vpOrigem.next()) {
        vpDestino.append();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!fields.at(i).stored)
                continue;
            if (target.at(i) < 0)
                throw DbError(QStringLiteral("42703"),
                              QStringLiteral("coluna inexistente: ") + fields.at(i).name);
            const Value v = vpOrigem.value(int(i));
            const int width = vpDestino.fields().at(target.at(i)).displayWidth();
            vpDestino.setValue(target.at(i), v ? Value(Trim(*v).left(width)) : std::nullopt);
        }
        vpDestino.post();
    }
    vpOrigem.first();
}

SqlStatement CopyAsInsert(const DataSet &vpTabela, const QString &vpNomeTabela)
{
    checkPlainName(vpNomeTabela);
    QStringList columns, placeholders;
    SqlStatement st;
    for (qsizetype i = 0; i < vpTabela.fields().size(); ++i) {
        const FieldDef &f = vpTabela.fields().at(i);
        if (isSkipped(f))
            continue;
        const QString text = vpTabela.value(int(i)).value_or(QString());
        if (isInsertKey(f) && Trim(text).isEmpty())
            continue; // the server assigns the key
        st.params << PgValues::toServer(f, text);
        columns << quoted(f.name);
        placeholders << PgValues::placeholder(f, int(st.params.size()));
    }
    if (columns.isEmpty())
        return {};
    st.sql = QStringLiteral("INSERT INTO ") + vpNomeTabela + QStringLiteral(" (") +
             columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
             placeholders.join(QStringLiteral(", ")) + u')';
    return st;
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
