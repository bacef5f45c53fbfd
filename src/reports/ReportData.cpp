/*
 * Puts calculated fields behind the fetched columns under one numbering, and counts the commercial
 * report's totals. fieldIndex hands out the numbers that value, isDuration and sum take, so these
 * must agree on where the columns end. The functions at the end build finished data: rows go into
 * a ReportData, and totals counted beforehand become constant fields. A calculated field is run
 * again at each read, as nothing is cached here.
 */
#include "ReportData.h"

#include "foundation/uFunc.h"

ReportData::ReportData(ReportRows rows)
    : m_rows(std::move(rows))
{}

void ReportData::addCalculated(const QString &name, Calculated value)
{
    // The two lists run in parallel, entry i of one naming entry i of the other, so they must grow
    // together.
    m_calculatedNames << name;
    m_calculated.push_back(std::move(value));
}

void ReportData::addConstant(const QString &name, const QString &value)
{
    // The text is captured by value, so the field does not depend on the caller's string staying
    // alive.
    addCalculated(name, [value](const ReportRows &, qsizetype) { return value; });
}

int ReportData::fieldIndex(QStringView name) const
{
    const int column = m_rows.fieldIndex(name);
    if (column >= 0)
        return column;
    // With 10 columns the third calculated field gets 10 + 2 = 12, an offset that value() takes
    // off again. If two calculated fields share a name, the first one added is found.
    for (int i = 0; i < m_calculatedNames.size(); ++i)
        if (name.compare(m_calculatedNames.at(i), Qt::CaseInsensitive) == 0)
            return int(m_rows.fields().size()) + i;
    return -1;
}

QStringList ReportData::fieldNames() const
{
    QStringList names;
    for (const FieldDef &f : m_rows.fields())
        names << f.name;
    return names + m_calculatedNames;
}

QString ReportData::value(qsizetype row, int field) const
{
    const int columns = int(m_rows.fields().size());
    if (field < columns)
        return m_rows.text(row, field);
    const int calculated = field - columns;
    // A number past the last calculated field gives an empty text.
    if (calculated < 0 || calculated >= int(m_calculated.size()))
        return {};
    return m_calculated[size_t(calculated)](m_rows, row);
}

bool ReportData::isDuration(int field) const
{
    // The range test must precede at(), which needs a valid index. It also means that a calculated
    // field is never a duration, even if its text looks like one.
    return field >= 0 && field < m_rows.fields().size() &&
           IsIntervalOid(m_rows.fields().at(field).typeOid);
}

qint64 ReportData::sum(int field, qsizetype first, qsizetype count) const
{
    qint64 total = 0;
    const bool duration = isDuration(field);
    const bool column = field < m_rows.fields().size();
    for (qsizetype row = first; row < first + count; ++row) {
        if (duration) {
            total += IntervalSeconds(m_rows.raw(row, field));
        } else if (column) {
            total += m_rows.integer(row, field, 0);
        } else {
            // A calculated field has only its text, so it is computed and parsed for each row.
            int n = 0;
            if (TryStrToInt(Trim(value(row, field)), n))
                total += n;
        }
    }
    return total;
}

QString ReportData::sumText(int field, qsizetype first, qsizetype count) const
{
    const qint64 total = sum(field, first, count);
    return isDuration(field) ? SecondsToHours(total) : QString::number(total);
}

void CalculaTotais(const ReportRows &rows, TComercialTotais &t)
{
    // Clearing first keeps a reused struct from adding up across calls, and also forgets the
    // client last seen.
    t = {};
    const int comTipo = rows.fieldIndex(u"zim_comtipo");
    const int sitCli = rows.fieldIndex(u"zim_sitcli");
    const int idCliente = rows.fieldIndex(u"zim_idcliente");
    const int cliSit = rows.fieldIndex(u"cli_sit");
    // Indexed by the cli_sit code, so the order of the pointers is the mapping: 0 adds to
    // vfintST_Outros, 5 to vfintST_PropostaEnviada, 9 to vfintST_CancelouContrato. Reordering them
    // would shift counts between totals without any error.
    int *const situations[] = {
        &t.vfintST_Outros,          &t.vfintST_VisitasAgendadas, &t.vfintST_AguardandoPosicao,
        &t.vfintST_Intressados,     &t.vfintST_Indeciso,         &t.vfintST_PropostaEnviada,
        &t.vfintST_Desistiram,      &t.vfintST_ContratoFechados, &t.vfintST_SatisfeitoSoftAtual,
        &t.vfintST_CancelouContrato};
    for (qsizetype row = 0; row < rows.rowCount(); ++row) {
        switch (rows.integer(row, comTipo)) {
        case 0:
            ++t.vfintComTipoOUTROS;
            break;
        case 1:
            ++t.vfintComTipoTELEFONE;
            break;
        case 2:
            ++t.vfintComTipoVISITA;
            break;
        case 3:
            ++t.vfintComTipoEMAIL;
            break;
        default:
            break;
        }
        // Counts rows by zim_sitcli, so one client can add several, whereas
        // vfintST_PropostaEnviada counts clients by cli_sit.
        if (rows.integer(row, sitCli) == 5)
            ++t.vfintTOTpropostas;
        const QString client = QString::fromUtf8(rows.raw(row, idCliente).trimmed());
        // A client is counted when its id differs from the previous row's: 7, 7, 9 gives two, but
        // 7, 9, 7 would give three. Only the first row of each run supplies the situation, and a
        // code outside 0 to 9 still counts as a client but in no situation.
        if (client != t.vfCliente) {
            t.vfCliente = client;
            ++t.vftotCliente;
            const int sit = rows.integer(row, cliSit);
            if (sit >= 0 && sit <= 9)
                ++*situations[sit];
        }
    }
}

void AddComercialFields(ReportData &data, const TComercialTotais &t)
{
    const int obs = data.rows().fieldIndex(u"zim_obsabertura");
    data.addCalculated(QStringLiteral("strobs"), [obs](const ReportRows &rows, qsizetype row) {
        return RichtToStr(rows.text(row, obs));
    });
    // Templates refer to the totals by these names, so renaming one breaks the templates that use
    // it.
    const auto constant = [&data](const char *name, int value) {
        data.addConstant(QString::fromLatin1(name), QString::number(value));
    };
    constant("totcliente", t.vftotCliente);
    constant("totcomtipoTEL", t.vfintComTipoTELEFONE);
    constant("totcomtipoVISITA", t.vfintComTipoVISITA);
    constant("totcomtipoEMAIL", t.vfintComTipoEMAIL);
    constant("totcomtipoOUTROS", t.vfintComTipoOUTROS);
    constant("totPROPOSTAS", t.vfintTOTpropostas);
    constant("totST_outros", t.vfintST_Outros);
    constant("totST_visitasagendadas", t.vfintST_VisitasAgendadas);
    constant("totST_aguardandoposicao", t.vfintST_AguardandoPosicao);
    constant("totST_intressados", t.vfintST_Intressados);
    constant("totST_indeciso", t.vfintST_Indeciso);
    constant("totST_propostaenviada", t.vfintST_PropostaEnviada);
    constant("totST_desistiu", t.vfintST_Desistiram);
    constant("totST_contratofechado", t.vfintST_ContratoFechados);
    constant("totST_satisfeitosoftatual", t.vfintST_SatisfeitoSoftAtual);
    constant("totST_canceloucontrato", t.vfintST_CancelouContrato);
}

void AddTreinamentoFields(ReportData &data)
{
    const int obs = data.rows().fieldIndex(u"zim_obsabertura");
    data.addCalculated(QStringLiteral("teste"), [obs](const ReportRows &rows, qsizetype row) {
        // Cut after the conversion, so that the 60 characters are visible text and not formatting
        // codes.
        return CutText(RichtToStr(rows.text(row, obs)), 60);
    });
}

ReportData ComercialReportData(ReportRows rows)
{
    TComercialTotais totais;
    // Must run before the rows are moved into the data on the next line.
    CalculaTotais(rows, totais);
    ReportData data(std::move(rows));
    AddComercialFields(data, totais);
    return data;
}

ReportData TreinamentoReportData(ReportRows rows)
{
    ReportData data(std::move(rows));
    AddTreinamentoFields(data);
    return data;
}
