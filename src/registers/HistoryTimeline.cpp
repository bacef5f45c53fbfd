/*
 * Builds the query on the change history and turns its rows into Portuguese texts.
 * HistoryStatement writes the SQL with its parameters, and HistoryEntriesFrom reads the result by
 * field position, so the two must agree on the order of the selected columns. HistoryChanges then
 * parses an entry's JSON and gives each column its caption and readable values from the tables of
 * columnsOf. HistoryTextLines and HistoryCsvRows both build on it and differ only in layout.
 * Paging works by handing the last entry of one page back to HistoryStatement, with its moment
 * still as the server wrote it.
 */
#include "HistoryTimeline.h"

#include "CodeLookups.h"
#include "data/PgValues.h"
#include "foundation/RtfCodec.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The kind picks the branch of valueText that formats a value. A kind without a branch there would
// drop out of the switch and be shown as plain text.
enum class Kind { Text, Date, Timestamp, Time, Money, Code, YesNo, Notes, Password };

// `name` is the key in the change's JSON and is read as Latin-1; `caption` is read as UTF-8, for
// its accents. `list` must be set wherever the kind is Code, because valueText dereferences it
// without a check.
struct Column {
    const char *name;
    const char *caption;
    Kind kind = Kind::Text;
    const CodeList *list = nullptr;
};

// The captions are those of the windows' fields. Where a window shows two fields under
// the same caption (the contacts' phones are all "Tel", the accountant's phones repeat the
// client's), the history says whose they are: a line stands alone, without the window
// around it.
const QList<Column> &columnsOf(const QString &table)
{
    // The lists are static, built on the first call, so the reference returned stays valid and
    // HistoryChanges can keep pointers into them. The order of the entries is the order in which
    // the changes are listed.
    static const QList<Column> appointments = {
        {"zim_idcliente", "Cliente"},
        {"zim_clinome", "Cliente"},
        {"zim_idhabilidade", "Técnico"},
        {"zim_nomehabilidade", "Habilidade"},
        {"zim_descricao", "Descricao"},
        {"zim_idpai", "Agenda Pai"},
        {"zim_nos", "Doc"},
        {"zim_hrini", "Hr Inicio", Kind::Timestamp},
        {"zim_hrfin", "Prev. Fim", Kind::Timestamp},
        {"zim_tipo", "Tipo", Kind::Code, &vgLstTipoAgenda},
        {"zim_st", "Situação", Kind::Code, &vgLstSituacaoAgenda},
        {"zim_sitcli", "Sit. Cliente", Kind::Code, &vgLstSituacaoCliente},
        {"zim_comtipo", "Ação", Kind::Code, &vgLstTipoComerciais},
        {"zim_dtproposta", "Dt Proposta", Kind::Date},
        {"zim_vrproposta", "Vr Proposta", Kind::Money},
        {"zim_dtvldproposta", "Validade", Kind::Date},
        {"zim_obsabertura", "Observacoes de Abertura", Kind::Notes},
        {"zim_obsfechamento", "Observacoes de Fechamento", Kind::Notes},
    };
    static const QList<Column> clients = {
        {"cli_fantasia", "Fantasia"},
        {"cli_razaosocial", "R. Social"},
        {"cli_cnpj", "CNPJ/CPF"},
        {"cli_ie", "Inscrição Estadual / RG"},
        {"cli_cpf", "CPF"},
        {"cli_email", "e-Mail"},
        {"cli_ramo", "Ramo Ativ"},
        {"cli_cep", "CEP"},
        {"cli_endereco", "Endereço"},
        {"cli_bairro", "Bairro"},
        {"cli_cidade", "Cidade"},
        {"cli_uf", "UF"},
        {"cli_tel1", "Tel 1"},
        {"cli_tel2", "Tel 2"},
        {"cli_tel3", "Tel 3"},
        {"cli_tel4", "Tel 4"},
        {"cli_contato1", "Contato 1"},
        {"cli_contato1tel", "Tel Contato 1"},
        {"cli_contato2", "Contato 2"},
        {"cli_contato2tel", "Tel Contato 2"},
        {"cli_contato3", "Contato 3"},
        {"cli_contato3tel", "Tel Contato 3"},
        {"cli_contato4", "Contato 4"},
        {"cli_contato4tel", "Tel Contato 4"},
        {"cli_regime", "Regime", Kind::Code, &vgLstRegime},
        {"cli_acessoremoto", "A. Remoto", Kind::YesNo},
        {"cli_boletoemail", "B. e-Mail", Kind::YesNo},
        {"cli_vencimento", "Venc. Dia"},
        {"cli_tipo", "Cliente / Contador / Fornecedor / Outro"},
        {"cli_pressoft", "Software"},
        {"cli_sit", "Situação", Kind::Code, &vgLstSituacaoCliente},
        {"cli_qtdterm", "QTD Terminais"},
        {"cli_obs", "Obs", Kind::Notes},
        {"cli_dtcontrato", "Dt Contrato", Kind::Date},
        {"cli_vrcontrato", "Vr. Contrato", Kind::Money},
        {"cli_numoscontrato", "N.o OS Contrato"},
        {"cli_dtcancelcontrato", "Dt Desistência", Kind::Date},
        {"cli_idcontador", "Contador"},
        {"cli_contador", "Nome do contador"},
        {"cli_contadorcontato", "Contato do contador"},
        {"cli_contadortel1", "Tel 1 do contador"},
        {"cli_contadortel2", "Tel 2 do contador"},
        {"cli_contadorcel", "Tel 3 do contador"},
        {"cli_vrpropini", "Proposta Inicial", Kind::Money},
        {"cli_vrpropatual", "Proposta Atual", Kind::Money},
        {"cli_ultcontato", "Ult Contato", Kind::Time},
        {"cli_proxcontato", "Prox Contato", Kind::Timestamp},
        {"cli_ultvisita", "Ult Visita", Kind::Timestamp},
        {"cli_ultvisitante", "Ult Visitante"},
        {"cli_qtdiniterm", "Term INI"},
        {"cli_numvisitas", "N.o Visitas"},
    };
    static const QList<Column> users = {
        {"hab_nome", "Nome"},
        {"hab_email", "e-Mail"},
        {"hab_site", "Site"},
        {"hab_setor", "Setor", Kind::Code, &vgLstHabSetor},
        {"hab_st", "Status", Kind::Code, &vgLstHabStatus},
        {"hab_login", "Login"},
        {"hab_pass", "Senha", Kind::Password},
        {"hab_ramal", "Ramal"},
        {"hab_celtim", "Celular TIM"},
        {"hab_celclaro", "Celular Claro"},
        {"hab_celvivo", "Celular Vivo"},
        {"hab_celoi", "Celular OI"},
        {"hab_tel", "Residencial"},
    };
    // An unknown table gets an empty list rather than an error: its columns are then listed under
    // their own names, as plain text.
    static const QList<Column> none;
    if (table == HistoryTable::appointments)
        return appointments;
    if (table == HistoryTable::clients)
        return clients;
    if (table == HistoryTable::users)
        return users;
    return none;
}

// The record's own number: it names the record, it is no change of it.
QString keyColumnOf(const QString &table)
{
    if (table == HistoryTable::appointments)
        return QStringLiteral("zim_id");
    if (table == HistoryTable::clients)
        return QStringLiteral("cli_id");
    if (table == HistoryTable::users)
        return QStringLiteral("hab_id");
    // An empty key matches no real column name, so for an unknown table HistoryChanges lists the
    // record's number along with the rest.
    return {};
}

// A code as its list entry ("1 - Em Visita"). A stored code outside the list is shown as
// stored: the history tells what was there, not what a window would make of it.
QString codeText(const CodeList &list, const QString &value)
{
    const QString code = Trim(value);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    // At most three digits, so toInt cannot overflow, and no sign, so the index is never negative.
    // With a list of 3 entries, "2" gives entry 2, while "3", "-1" and "x" come back as they are.
    if (!digits.match(code).hasMatch() || code.toInt() >= list.count())
        return code;
    return list.entry(code.toInt());
}

// `column` is null for a column outside the lists, which is then treated as text. Only the Text
// branch can meet a null, so the Code branch may use column->list directly.
QString valueText(const Column *column, const QString &value)
{
    // Held in a variable of its own because the lambda below passes a pointer into these bytes; a
    // temporary would be gone by then.
    const QByteArray raw = value.toUtf8();
    const auto server = [&](FieldType type) {
        return PgValues::fromServer(type, 0, raw.constData(), int(raw.size()));
    };
    switch (column ? column->kind : Kind::Text) {
    case Kind::Date:
        return server(FieldType::Date);
    case Kind::Timestamp:
        return server(FieldType::Timestamp);
    case Kind::Time:
        return server(FieldType::Time);
    case Kind::Money:
        return server(FieldType::Money);
    case Kind::Code:
        return codeText(*column->list, value);
    case Kind::YesNo:
        return LookupSimNao(value).value_or(QString());
    case Kind::Notes:
        return PlainTextExcerpt(value, 60);
    case Kind::Password:
        // HistoryChanges marks a password hidden before it would ask for its text; the empty
        // answer keeps the value out for any other caller too.
        return {};
    case Kind::Text:
        break;
    }
    // char(n) comes with its padding.
    QString text = value;
    // Only the blanks at the end go, those at the start stay. A value of blanks alone becomes
    // empty and is shown as "(vazio)".
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// A JSON null and a side that is missing both become "no value", which stays distinct from an
// empty string until the text is made.
std::optional<QString> jsonValue(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    // With 17 digits a whole number such as 1234567 is written in full; the default of 6 would
    // turn it into 1.23457e+06.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

const QString noValue = QStringLiteral("(vazio)");
const QString arrow = QStringLiteral(" \u2192 ");

// No value and an empty value read the same in the lines of text. The CSV does not come through
// here and leaves its cell empty.
QString shown(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : noValue;
}

// A text already as wide as `width`, or wider, is returned uncut.
QString padded(const QString &text, qsizetype width)
{
    return text + QString(qMax<qsizetype>(0, width - text.size()), u' ');
}

QString stationText(const HistoryEntry &e)
{
    return e.station.isEmpty() ? QString() : u'(' + e.station + u')';
}

} // namespace

QString HistoryChange::text(QChar operation) const
{
    // Tested before the operation, so that before and after are not looked at for a hidden value,
    // whatever was done to the record.
    if (hidden)
        return caption + QStringLiteral(": alterada");
    if (operation == u'I')
        return caption + QStringLiteral(": ") + shown(after);
    if (operation == u'D')
        return caption + QStringLiteral(": ") + shown(before);
    return caption + QStringLiteral(": ") + shown(before) + arrow + shown(after);
}

SqlStatement HistoryStatement(const HistoryFilter &filter, int limit, const HistoryEntry *after)
{
    SqlStatement s;
    // WHERE TRUE lets each condition below start with AND, whichever of them are present.
    // HistoryEntriesFrom reads these nine columns by position: a new one goes at the end, or the
    // numbers there must change too.
    s.sql = QStringLiteral("SELECT his_id, his_tabela, his_chave, his_momento::text, his_operacao,"
                           " his_alteracoes::text, his_usuario, his_estacao, his_papel"
                           " FROM historico WHERE TRUE");
    // Adds the value first and then returns its placeholder, so the number is the value's place in
    // the list: a table, a key and a first day become $1, $2 and $3. Values are sent as text,
    // hence the casts where the column is not text.
    const auto param = [&s](const QString &value) -> QString {
        s.params << Value(value);
        return u'$' + QString::number(s.params.size());
    };
    if (!filter.table.isEmpty()) {
        s.sql += QStringLiteral(" AND his_tabela = ") + param(filter.table);
        if (filter.key > 0)
            s.sql += QStringLiteral(" AND his_chave = ") + param(QString::number(filter.key)) +
                     QStringLiteral("::integer");
    }
    // The days are this workstation's: from the first day's midnight here to the midnight
    // after the last, whatever the server's time zone.
    const auto midnight = [](const QDate &day) {
        // The time is built as local and then turned into UTC: on a workstation at UTC-3,
        // 14/12/2026 becomes 2026-12-14T03:00:00Z.
        return QDateTime(day, QTime(0, 0)).toOffsetFromUtc(0).toString(Qt::ISODate);
    };
    if (filter.from.isValid())
        s.sql += QStringLiteral(" AND his_momento >= ") + param(midnight(filter.from)) +
                 QStringLiteral("::timestamptz");
    // The upper bound is the next day's midnight, itself excluded, so a change at 23:59:59.9 of
    // the last day still counts. Adding a calendar day, not 24 hours, keeps it right when the
    // clocks change.
    if (filter.to.isValid())
        s.sql += QStringLiteral(" AND his_momento < ") + param(midnight(filter.to.addDays(1))) +
                 QStringLiteral("::timestamptz");
    if (!Trim(filter.user).isEmpty()) {
        // Logins are kept in capitals; a role as the server names it.
        const QString who = param(Trim(filter.user));
        // The same placeholder serves both comparisons, so the name is sent once. The role is
        // compared only on rows with an empty login; otherwise a role's name would also bring in
        // changes that belong to a program user.
        s.sql += QStringLiteral(" AND (upper(his_usuario) = upper(") + who +
                 QStringLiteral(") OR (his_usuario = '' AND his_papel = ") + who +
                 QStringLiteral("))");
    }
    // The pair is compared in the same order as the ORDER BY below, so the next page starts right
    // after the last row shown, even when several changes share a moment. Changes recorded
    // meanwhile do not shift the pages, as an OFFSET would. The two param calls may run in either
    // order, since each returns its own number.
    if (after)
        s.sql += QStringLiteral(" AND (his_momento, his_id) < (") + param(after->moment) +
                 QStringLiteral("::timestamptz, ") + param(QString::number(after->id)) +
                 QStringLiteral("::bigint)");
    // A limit of zero or less still asks for one row. The id makes the order complete, without
    // which rows of the same moment could be repeated or skipped between pages.
    s.sql += QStringLiteral(" ORDER BY his_momento DESC, his_id DESC LIMIT ") +
             QString::number(qMax(1, limit));
    return s;
}

QList<HistoryEntry> HistoryEntriesFrom(const PgResult &result)
{
    QList<HistoryEntry> entries;
    entries.reserve(result.rows.size());
    for (int r = 0; r < result.rows.size(); ++r) {
        // A NULL field becomes an empty text, which the number conversions below read as 0.
        const auto at = [&](int field) { return result.rows.value(r, field).value_or(QString()); };
        HistoryEntry e;
        e.id = at(0).toLongLong();
        e.table = at(1);
        e.key = at(2).toInt();
        e.moment = at(3);
        // front() must not be called on an empty string; a missing operation counts as a change.
        e.operation = at(4).isEmpty() ? QChar(u'U') : at(4).front();
        e.changes = at(5);
        e.user = at(6);
        e.station = at(7);
        e.role = at(8);
        entries << e;
    }
    return entries;
}

QString HistoryMissingText()
{
    return QStringLiteral(
        "Este banco de dados ainda não guarda o histórico de alterações (falta a tabela "
        "historico).\n"
        "O dono do banco a cria rodando o history.sql que acompanha o programa, por exemplo:\n"
        "    psql -d zimbeta -f /usr/share/zimbeta/history.sql\n"
        "As alterações passam a ser registradas a partir daí.");
}

QString HistoryMomentText(const QString &serverText)
{
    // "2026-12-14 13:32:05.123456+00", "...-03:30", "...+05:45:00".
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d):(\d\d)(?:\.\d+)?(?:([+-])(\d\d)(?::?(\d\d))?(?::?(\d\d))?)?$)"));
    // Whatever does not have this form is shown as the server sent it, rather than as a wrong
    // date. The fraction of a second is matched but dropped.
    const QRegularExpressionMatch m = iso.match(serverText.trimmed());
    if (!m.hasMatch())
        return serverText;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern only counts digits, so a month 13 or an hour 25 gets this far and is stopped
    // here.
    if (!day.isValid() || !time.isValid())
        return serverText;
    // The sign applies to the whole offset: "-03:30" gives -(3 * 3600 + 30 * 60) = -12600 seconds.
    // Groups that matched nothing read as 0, and a text without an offset is taken as UTC.
    int offset = 0;
    if (m.hasCaptured(7))
        offset =
            (m.captured(7) == u"-" ? -1 : 1) *
            (m.captured(8).toInt() * 3600 + m.captured(9).toInt() * 60 + m.captured(10).toInt());
    const QDateTime at(day, time, QTimeZone(offset));
    return at.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString HistoryWho(const HistoryEntry &entry)
{
    return entry.user.isEmpty() ? entry.role : entry.user;
}

QString HistoryOperationText(QChar operation)
{
    if (operation == u'I')
        return QStringLiteral("Criado");
    if (operation == u'D')
        return QStringLiteral("Excluído");
    return QStringLiteral("Alterado");
}

// The part before the number must stay a single word: HistoryCsvRows cuts the name at its first
// space to get the kind of record.
QString HistoryRecordName(const QString &table, int key)
{
    const QString number = QString::number(key);
    if (table == HistoryTable::appointments)
        return QStringLiteral("Agendamento ") + number;
    if (table == HistoryTable::clients)
        return QStringLiteral("Cliente ") + number;
    if (table == HistoryTable::users)
        return QStringLiteral("Usuário ") + number;
    return table + u' ' + number;
}

QList<HistoryChange> HistoryChanges(const HistoryEntry &entry)
{
    // A text that is not a JSON object parses to an empty one, so the list of changes is empty and
    // the callers put in a line for the entry themselves.
    const QJsonObject all = QJsonDocument::fromJson(entry.changes.toUtf8()).object();
    const QList<Column> &columns = columnsOf(entry.table);
    const QString key = keyColumnOf(entry.table);
    // The known columns in the windows' order, then any other (a column added later) by
    // its name.
    QStringList names;
    for (const Column &c : columns)
        if (all.contains(QLatin1StringView(c.name)))
            names << QString::fromLatin1(c.name);
    QStringList others = all.keys();
    others.sort();
    for (const QString &n : std::as_const(others))
        if (!names.contains(n) && n != key)
            names << n;

    QList<HistoryChange> changes;
    for (const QString &name : std::as_const(names)) {
        // Stays null for a column outside the lists. For example "abc": {"de": null, "para": "A
        // "} gets the caption "abc", no value before and "A" after, and an update reads "abc:
        // (vazio) → A".
        const Column *column = nullptr;
        for (const Column &c : columns)
            if (name == QLatin1StringView(c.name))
                column = &c;
        const QJsonObject change = all.value(name).toObject();
        HistoryChange h;
        h.caption = column ? QString::fromUtf8(column->caption) : name;
        // Neither side is read, so the password never enters the HistoryChange, and the windows,
        // lines and CSV made from it cannot show it.
        if (column && column->kind == Kind::Password) {
            h.hidden = true;
            changes << h;
            continue;
        }
        const auto value = [&](const char *side) -> std::optional<QString> {
            const std::optional<QString> v = jsonValue(change.value(QLatin1StringView(side)));
            if (!v)
                return std::nullopt;
            return valueText(column, *v);
        };
        h.before = value("de");
        h.after = value("para");
        changes << h;
    }
    return changes;
}

QStringList HistoryTextLines(const QList<HistoryEntry> &entries, bool withRecord)
{
    // A first pass finds the widest text of each column over all the entries given: with the
    // logins ANA and CARLOS the width is 6 and ANA gets three blanks. Entries passed in separate
    // calls are therefore aligned separately.
    qsizetype whoWidth = 0, stationWidth = 0, recordWidth = 0;
    for (const HistoryEntry &e : entries) {
        whoWidth = qMax(whoWidth, HistoryWho(e).size());
        stationWidth = qMax(stationWidth, stationText(e).size());
        recordWidth = qMax(recordWidth, HistoryRecordName(e.table, e.key).size());
    }
    QStringList lines;
    for (const HistoryEntry &e : entries) {
        QString head = HistoryMomentText(e.moment) + QStringLiteral("  ") +
                       padded(HistoryWho(e), whoWidth) + QStringLiteral("  ") +
                       padded(stationText(e), stationWidth) + QStringLiteral("  ");
        if (withRecord)
            head += padded(HistoryRecordName(e.table, e.key), recordWidth) + QStringLiteral("  ");
        // Columns all of the same width, so the changes start under each other.
        const QString indent(head.size(), u' ');
        QStringList texts;
        // A creation or removal says so on its first line, with the values under it; an update
        // goes straight to its changes.
        if (e.operation != u'U')
            texts << HistoryOperationText(e.operation);
        for (const HistoryChange &c : HistoryChanges(e))
            texts << c.text(e.operation);
        // Only an update without any listed change gets here empty; with "Alterado" it still has
        // its line.
        if (texts.isEmpty())
            texts << HistoryOperationText(e.operation);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString line = (i == 0 ? head : indent) + texts.at(i);
            while (line.endsWith(u' '))
                line.chop(1);
            lines << line;
        }
    }
    return lines;
}

QStringList HistoryCsvHeader()
{
    // Seven cells about the entry, then three about the changed column: the same order and number
    // as the rows HistoryCsvRows builds.
    return {QStringLiteral("Data/Hora"), QStringLiteral("Usuário"),  QStringLiteral("Estação"),
            QStringLiteral("Papel"),     QStringLiteral("Registro"), QStringLiteral("Código"),
            QStringLiteral("Operação"),  QStringLiteral("Campo"),    QStringLiteral("De"),
            QStringLiteral("Para")};
}

QList<QStringList> HistoryCsvRows(const HistoryEntry &e)
{
    // The cells repeated on every row of the entry. User and role stay apart here, where the lines
    // of text show only one of them, and "Cliente 7" is split into "Cliente" and 7.
    const QStringList head = {HistoryMomentText(e.moment),
                              e.user,
                              e.station,
                              e.role,
                              HistoryRecordName(e.table, e.key).section(u' ', 0, 0),
                              QString::number(e.key),
                              HistoryOperationText(e.operation)};
    QList<QStringList> rows;
    for (const HistoryChange &c : HistoryChanges(e)) {
        if (c.hidden)
            rows << head + QStringList{c.caption, QString(), QStringLiteral("alterada")};
        else
            rows << head + QStringList{c.caption, c.before.value_or(QString()),
                                       c.after.value_or(QString())};
    }
    // Three empty cells keep the row as wide as the header.
    if (rows.isEmpty())
        rows << head + QStringList{QString(), QString(), QString()};
    return rows;
}
