#pragma once

// What a report shows: its rows and the fields calculated from them, by name. The layout
// and the exporters read values through this alone, one row at a time, so that a value
// is converted only when it is shown.

#include "ReportRows.h"

#include <QStringList>

#include <functional>

class ReportData {
public:
    using Calculated = std::function<QString(const ReportRows &, qsizetype)>;

    ReportData() = default;
    explicit ReportData(ReportRows rows);
    ReportData(ReportData &&) = default;
    ReportData &operator=(ReportData &&) = default;

    const ReportRows &rows() const { return m_rows; }
    qsizetype rowCount() const { return m_rows.rowCount(); }

    // A field computed for each row; it comes after the columns and hides none of them.
    void addCalculated(const QString &name, Calculated value);
    // A field with the same value on every row (the totals).
    void addConstant(const QString &name, const QString &value);

    // Columns first, then calculated fields; -1 for an unknown name.
    int fieldIndex(QStringView name) const;
    QStringList fieldNames() const;
    QString value(qsizetype row, int field) const;
    // Whether a field's sum is a duration (an interval column) rather than a count.
    bool isDuration(int field) const;
    // The sum of a field over `count` rows from `first`: seconds for a duration, the
    // integer value otherwise; a value that is no number adds nothing.
    qint64 sum(int field, qsizetype first, qsizetype count) const;
    // The sum in the form it is shown in: "hh:mm:ss" for a duration.
    QString sumText(int field, qsizetype first, qsizetype count) const;

private:
    ReportRows m_rows;
    QStringList m_calculatedNames;
    std::vector<Calculated> m_calculated;
};

// The counters behind the commercial report's summary, reset and filled by CalculaTotais
// in one walk over the rows (ordered by client name, so that each client counts once).
struct TComercialTotais {
    QString vfCliente;
    int vftotCliente = 0;
    int vfintComTipoOUTROS = 0;
    int vfintComTipoTELEFONE = 0;
    int vfintComTipoVISITA = 0;
    int vfintComTipoEMAIL = 0;
    int vfintTOTpropostas = 0;
    int vfintST_Outros = 0;
    int vfintST_VisitasAgendadas = 0;
    int vfintST_AguardandoPosicao = 0;
    int vfintST_Intressados = 0;
    int vfintST_Indeciso = 0;
    int vfintST_PropostaEnviada = 0;
    int vfintST_Desistiram = 0;
    int vfintST_ContratoFechados = 0;
    int vfintST_SatisfeitoSoftAtual = 0;
    int vfintST_CancelouContrato = 0;
};

void CalculaTotais(const ReportRows &rows, TComercialTotais &totais);

// The commercial report's calculated fields: strobs (the notes as plain text), the
// channel, proposal and client totals, and the ten situation totals.
void AddComercialFields(ReportData &data, const TComercialTotais &totais);
// The training report's calculated field: teste (the notes as plain text, 60 characters).
void AddTreinamentoFields(ReportData &data);

// The commercial and training reports' data from fetched rows, fields and totals included.
ReportData ComercialReportData(ReportRows rows);
ReportData TreinamentoReportData(ReportRows rows);
