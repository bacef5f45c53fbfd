/*
 * Holds the process-wide session state and the tables that turn stored codes into display text. A
 * CodeList splits its stored string once, when constructed, and from then on a code is simply a
 * position in the entries. The lists are constant after start-up, while the session records are
 * plain globals without a lock of their own. ResetSessionVars returns the records and flags to
 * their defaults and leaves the lists alone.
 */
#include "uGlobalVars.h"

#include "uFunc.h"

#include <array>

// m_entries is split from m_stored, so m_stored must stay declared first in the class: members are
// initialised in declaration order.
CodeList::CodeList(const char *stored, Fallback fallback, int codeWithoutDigits)
    : m_stored(QString::fromUtf8(stored))
    , m_entries(split(m_stored))
    , m_fallback(fallback)
    , m_codeWithoutDigits(codeWithoutDigits)
{}

QString CodeList::describe(const QString &code) const
{
    if (Trim(code).isEmpty())
        return {};
    const QString digits = StrToNumeros(code);
    bool fits = false;
    // toInt clears fits when the digits overflow an int, which leads to the fallback. With the
    // seven entries of vgLstHabSetor, "4 - Suporte" gives position 4 and "7" falls back to "6 -
    // Atendimento".
    const int n = digits.isEmpty() ? m_codeWithoutDigits : digits.toInt(&fits);
    if ((digits.isEmpty() || fits) && n >= 0 && n < m_entries.size())
        return m_entries.at(n);
    // Both last() and first() need a list that is not empty.
    return m_fallback == Fallback::LastEntry ? m_entries.last() : m_entries.first();
}

QString CodeList::entry(int position) const
{
    if (position < 0 || position >= m_entries.size())
        return {};
    return m_entries.at(position);
}

// Splits "|a|,|b c|,d" into a, "b c", d: "," separates, "|" quotes (a doubled "|" inside a
// quoted entry stands for one).
QStringList CodeList::split(const QString &stored)
{
    QStringList out;
    QString current;
    bool quoted = false;
    // Tells an empty quoted entry from no entry: "||" gives one empty text, an empty string gives
    // no entries.
    bool any = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (quoted) {
            if (c == u'|') {
                if (i + 1 < stored.size() && stored.at(i + 1) == u'|') {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'|') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any || !current.isEmpty() || !out.isEmpty())
        out << current;
    return out;
}

// Position is the code, so inserting or reordering entries changes the meaning of stored values.
// Appending one also changes the text of codes beyond the end, where the last entry is the
// fallback.
const CodeList vgLstUF("|AC|,|AL|,|AM|,|AP|,|BA|,|CE|,|DF|,|ES|,|GO|,|MA|,|MG|,|MS|,|MT|,|PA|,|PB|,"
                       "|PE|,|PI|,|PR|,|RJ|,|RN|,|RO|,|RR|,|RS|,|SC|,|SE|,|SP|,|TO|,|EX|");
const CodeList vgLstHabSetor("|0 - Outros|,|1 - Diretoria|,|2 - Financeiro|,|3 - Comercial|,"
                             "|4 - Suporte|,|5 - Desenvolvimento|,|6 - Atendimento|");
const CodeList
    vgLstHabStatus("|0 - Inativo|,|1 - Ativo|,|2 - Ferias|,|3 - Atestado|,|4 - Licensa|");
const CodeList vgLstRegime("|0 - Nenhum|,|1 - Simples Nacional|,|2 - Lucro Real|,"
                           "|3 - Lucro Presumido|");
const CodeList vgLstTipoAgenda("|0 - Outros|,|1 - Instalação|,|2 - Atualização|,|3 - Treinamento|,"
                               "|4 - Reparo|,|5 - Comercial|");
const CodeList vgLstTipoComerciais("|0 - Outros|,|1 - Telefone|,|2 - Visita|,|3 - e-Mail|");
const CodeList vgLstSituacaoAgenda("|0 - Agendado|,|1 - Em Visita|,|2 - Concluído|,|3 - Em Atraso|,"
                                   "|4 - Remarcado|,|5 - Cancelado|");
// With ten entries, 9 is a real code here; 11 lies outside the list, so a code without digits
// falls back to "0 - Outros".
const CodeList vgLstSituacaoCliente(
    "|0 - Outros|,|1 - Visita Agendada|,|2 - Aguardando Posição|,|3 - Interessado|,|4 - Indeciso|,"
    "|5 - Proposta Enviada|,|6 - Desistiu|,|7 - Contrato Fechado|,|8 - Satisfeito Soft Atual|,"
    "|9 - Cancelou Contrato|",
    CodeList::Fallback::FirstEntry, 11);

QString MonthNames::operator[](int month) const
{
    static const std::array<const char *, 12> names = {
        "Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
        "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

const MonthNames vgMes;

TDadosConexoes vgDados;
TDadosHabilidades vgUserLogado;
TDadosHabilidades vgHabilidade;
TDadosClientes vgCliente;
TDadosZimbeta vgZimbeta;
QList<TDadosZimbeta> vgDashBoard;
TDadosFiltro vgFiltro;
TDadosMaquina vgMaquina;
TDadosTotals vgTotals;
std::atomic<bool> vgSair{false};
std::atomic<bool> vgDescansaTela{false};
std::int8_t vgDirection = 0;
std::int8_t vgISplsh = 0;

// A new session variable must be added here too, or its value carries over between tests. The
// records are reset one by one without a lock, so no other thread may be using them meanwhile.
void ResetSessionVars()
{
    vgDados = {};
    vgUserLogado = {};
    vgHabilidade = {};
    vgCliente = {};
    vgZimbeta = {};
    vgDashBoard.clear();
    vgFiltro = {};
    vgMaquina = {};
    vgTotals = {};
    vgSair = false;
    vgDescansaTela = false;
    vgDirection = 0;
    vgISplsh = 0;
}
