#include "DashboardRules.h"

#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"

#include <cmath>

std::optional<BoardOrder> BoardOrderFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(u"Recentes", Qt::CaseInsensitive) == 0)
        return BoardOrder::Latest;
    if (t.compare(u"Agora", Qt::CaseInsensitive) == 0)
        return BoardOrder::Now;
    return std::nullopt;
}

namespace {

const QString BoardColumns = QStringLiteral(
    "ZIM_ID, ZIM_HRINI, ZIM_HRFIN, ZIM_CLINOME, ZIM_DESCRICAO, ZIM_NOMEHABILIDADE, ZIM_TIPO, "
    "ZIM_ST");

QString timestampParam(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString select(const QString &where)
{
    return QStringLiteral("SELECT ") + BoardColumns + QStringLiteral(" FROM ZIMBETA WHERE ") +
           where;
}

// One part of the board: the first `limit` rows of `where` in `order`.
QString part(const QString &where, const QString &order, int limit)
{
    return u'(' + select(where) + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ") +
           QString::number(limit) + u')';
}

// The conditions match the partial indexes of db/schema.sql word for word: scheduled or
// rescheduled (the states that alert), the other open states, cancelled today.
const QString Alerting = QStringLiteral("ZIM_ST IN ('0','4')");
const QString OtherOpen = QStringLiteral("ZIM_ST NOT IN ('0','2','4','5')");
const QString CancelledToday =
    QStringLiteral("ZIM_ST = '5' AND CAST(ZIM_HRINI AS DATE) = CURRENT_DATE");
const QString InVisit = QStringLiteral("ZIM_ST = '1'");
const QString CandidatesWhere = QStringLiteral(
    "ZIM_ST IN ('0','4') AND ZIM_HRINI >= $1::timestamp AND ZIM_HRINI < $2::timestamp");

} // namespace

SqlStatement OpenAppointmentsStatement(BoardOrder order, const QDateTime &now,
                                       const QDateTime &horizon)
{
    const QList<Value> params{timestampParam(now), timestampParam(horizon)};
    const QString latest = QStringLiteral("ZIM_HRINI DESC, ZIM_ID DESC");
    const QString earliest = QStringLiteral("ZIM_HRINI, ZIM_ID");
    // The parts overlap (an appointment in visit may be among the first ten): UNION keeps
    // each row once.
    const auto board = [](const QStringList &parts, const QString &orderBy) -> QString {
        return QStringLiteral("SELECT ") + BoardColumns + QStringLiteral(" FROM (") +
               parts.join(QStringLiteral(" UNION ")) + QStringLiteral(") AS quadro ORDER BY ") +
               orderBy;
    };
    if (order == BoardOrder::Latest)
        return {board({part(Alerting, latest, BoardRows), part(OtherOpen, latest, BoardRows),
                       part(CancelledToday, latest, BoardRows), part(InVisit, latest, InVisitRows),
                       u'(' + select(CandidatesWhere) + u')'},
                      latest),
                params};
    // Late as the alerts judge it: the start strictly passed, still scheduled (0) or
    // rescheduled (4). The late ones come first, the latest of them first; then every
    // other open appointment, the earliest first: each of the ten is among the first ten
    // late ones or the first ten of a part that is not late.
    const QString late = QStringLiteral("(ZIM_ST IN ('0','4') AND ZIM_HRINI < $1::timestamp)");
    return {
        board({part(Alerting + QStringLiteral(" AND ZIM_HRINI < $1::timestamp"), latest, BoardRows),
               part(Alerting + QStringLiteral(" AND ZIM_HRINI >= $1::timestamp"), earliest,
                    BoardRows),
               part(OtherOpen, earliest, BoardRows), part(CancelledToday, earliest, BoardRows),
               part(InVisit, earliest, InVisitRows), u'(' + select(CandidatesWhere) + u')'},
              QStringLiteral("CASE WHEN ") + late +
                  QStringLiteral(" THEN 0 ELSE 1 END, CASE WHEN ") + late +
                  QStringLiteral(" THEN ZIM_HRINI END DESC, CASE WHEN ") + late +
                  QStringLiteral(" THEN ZIM_ID END DESC, ZIM_HRINI, ZIM_ID")),
        params};
}

SqlStatement AlertCandidatesStatement(const QDateTime &from, const QDateTime &horizon)
{
    return {select(CandidatesWhere) + QStringLiteral(" ORDER BY ZIM_HRINI, ZIM_ID"),
            {timestampParam(from), timestampParam(horizon)}};
}

namespace {

TDateTime timestampOf(const DataSet &rows, const QString &name)
{
    return StrToDateTimeDef(rows.text(name), 0);
}

// A code list entry from its fifth character on: "1 - Instalação" reads "Instalação".
QString entryName(const CodeList &list, const QString &code)
{
    return list.describe(code).mid(4);
}

} // namespace

BoardRowTexts BoardRowFor(const DataSet &rows)
{
    const Value start = rows.value(QStringLiteral("ZIM_HRINI"));
    const QDateTime when = start ? ToQDateTime(StrToDateTimeDef(*start, 0)) : QDateTime();
    BoardRowTexts t;
    if (when.isValid()) {
        t.dia = when.toString(QStringLiteral("dd/MM"));
        t.hora = when.toString(QStringLiteral("HH:mm"));
    }
    t.cli = u' ' + Trim(rows.text(QStringLiteral("ZIM_CLINOME")));
    t.desc = u' ' + Trim(rows.text(QStringLiteral("ZIM_DESCRICAO")));
    t.hab = Trim(rows.text(QStringLiteral("ZIM_NOMEHABILIDADE")));
    t.tipo = entryName(vgLstTipoAgenda, rows.text(QStringLiteral("ZIM_TIPO")));
    t.st = entryName(vgLstSituacaoAgenda, rows.text(QStringLiteral("ZIM_ST")));
    return t;
}

InVisitTexts InVisitFor(const DataSet &rows)
{
    InVisitTexts t;
    t.hab = u' ' + Trim(rows.text(QStringLiteral("ZIM_NOMEHABILIDADE")));
    t.local = u' ' + Trim(rows.text(QStringLiteral("ZIM_CLINOME")));
    // Without a planned end there is no duration to show.
    if (!rows.text(QStringLiteral("ZIM_HRFIN")).trimmed().isEmpty()) {
        const TDateTime span = timestampOf(rows, QStringLiteral("ZIM_HRFIN")) -
                               timestampOf(rows, QStringLiteral("ZIM_HRINI"));
        t.tempo = AbreviaMinutos(HoraToMinutos(span));
    }
    return t;
}

TDadosZimbeta BoardEntryFor(const DataSet &rows)
{
    TDadosZimbeta e;
    e.ID = Trim(rows.text(QStringLiteral("ZIM_ID")));
    e.HrINI = timestampOf(rows, QStringLiteral("ZIM_HRINI"));
    e.Status = std::int8_t(Trim(rows.text(QStringLiteral("ZIM_ST"))).toInt());
    return e;
}

AlertState CheckAlert(TDateTime hrIni, int status, TDateTime now)
{
    AlertState a;
    if (status != 0 && status != 4)
        return a;
    // Compared in whole milliseconds, so that "exactly fifteen minutes" is exact.
    const qint64 ahead = std::llround((hrIni - now) * 86400000.0);
    a.late = ahead < 0;
    a.imminent = ahead > 0 && ahead < ImminentMs;
    return a;
}

int NextQuietCount(int count)
{
    return count >= 61 ? 1 : count + 1;
}

Marquee::Marquee()
    : m_text(initialText())
{}

QString Marquee::initialText()
{
    return QString(251, u' ') + QStringLiteral("NORVI - Sistemas e Automação  [ 11:48 ] ");
}

QString Marquee::step(const QTime &now)
{
    const qsizetype open = m_text.indexOf(u'[');
    if (open >= 0) {
        const qsizetype close = m_text.indexOf(u']', open);
        if (close >= 0)
            m_text.replace(open, close - open + 1,
                           QStringLiteral("[ ") + now.toString(QStringLiteral("HH:mm")) +
                               QStringLiteral(" ]"));
    }
    if (m_text.isEmpty())
        return m_text;
    m_offset = int((m_offset + 1) % m_text.size());
    return m_text.mid(m_offset) + m_text.left(m_offset);
}

std::optional<QPoint> DashboardPlacement(const QList<QRect> &screens, QPoint current)
{
    if (screens.size() < 2)
        return std::nullopt;
    QPoint p(current.x(), 1);
    if (screens.at(1).height() == 1080)
        p.setX(screens.at(1).left());
    else if (screens.at(0).height() == 1080)
        p.setX(screens.at(0).left());
    return p;
}

bool DashboardPromptDue(bool dashboardOpen, bool switchedOff, const QList<QRect> &screens)
{
    return !dashboardOpen && !switchedOff && screens.size() > 1 &&
           (screens.at(0).height() == 1080 || screens.at(1).height() == 1080);
}
