#include "ReportBuilder.h"

#include "PeriodRules.h"
#include "ReportQueries.h"
#include "foundation/Cp1252.h"
#include "foundation/SafeFile.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

#include <QDir>

#include <algorithm>

SqlStatement ReportStatement(ReportKind kind, const TDadosFiltro &filtro)
{
    switch (kind) {
    case ReportKind::ComercialRepresentante:
        return ComercialPorRepresentanteSql(filtro);
    case ReportKind::ComercialSituacao:
        return ComercialPorSituacaoClienteSql(filtro);
    case ReportKind::Treinamento:
        break;
    }
    return TreinamentoPorClienteSql(filtro);
}

namespace {

// The chosen representative or client as "12 - NAME", or "Todos" when none was chosen
// (the statement then takes them all). The dialog's own text names the choice; the
// command line gives the number alone, and the rows, all of that one, name it then.
QString ChosenOne(const QString &id, const QString &desc, const ReportRows &rows,
                  QStringView nameField)
{
    int n = 0;
    if (!IsInteger(id) || !TryStrToInt(Trim(id), n))
        return QStringLiteral("Todos");
    const QString number = QString::number(n);
    int described = 0;
    if (TryStrToInt(PegaID(desc), described) && described == n)
        return Trim(desc);
    const int name = rows.fieldIndex(nameField);
    if (rows.rowCount() > 0 && name >= 0 && !Trim(rows.text(0, name)).isEmpty())
        return number + QStringLiteral(" - ") + Trim(rows.text(0, name));
    return number;
}

// The chosen client situations by their names, or by their codes alone when the names
// would run past the header's line.
QString ChosenSituations(const QString &stored)
{
    const QList<int> codes = SituationCodesFrom(stored);
    if (codes.isEmpty())
        return QStringLiteral("Todas");
    constexpr qsizetype MaxNames = 100; // characters: a landscape line holds about 140
    QStringList names, numbers;
    for (int code : codes) {
        names << vgLstSituacaoCliente.entry(code);
        numbers << QString::number(code);
    }
    const QString named = names.join(QStringLiteral(", "));
    return named.size() <= MaxNames ? named : numbers.join(QStringLiteral(", "));
}

} // namespace

ReportCoverage DescribeReportCoverage(ReportKind kind, const TDadosFiltro &filtro,
                                      const ReportRows &rows)
{
    ReportCoverage c;
    // Only the situation report may go without a period, when a date is missing.
    const bool period =
        kind != ReportKind::ComercialSituacao || (filtro.dtInicial > 0 && filtro.dtFinal > 0);
    c.period = period
                   ? DateToStr(filtro.dtInicial) + QStringLiteral(" a ") + DateToStr(filtro.dtFinal)
                   : QStringLiteral("Histórico Completo");
    switch (kind) {
    case ReportKind::ComercialRepresentante:
        c.filter =
            QStringLiteral("Representante: ") +
            ChosenOne(filtro.IDHabilidade, filtro.DescHabilidade, rows, u"zim_nomehabilidade");
        break;
    case ReportKind::ComercialSituacao:
        c.filter =
            QStringLiteral("Representante: Todos · Situações: ") + ChosenSituations(filtro.ST);
        break;
    case ReportKind::Treinamento:
        c.filter = QStringLiteral("Cliente: ") +
                   ChosenOne(filtro.IDCliente, filtro.DescCliente, rows, u"zim_clinome");
        break;
    }
    return c;
}

ReportData MakeReportData(ReportKind kind, ReportRows rows, const TDadosFiltro &filtro)
{
    const ReportCoverage coverage = DescribeReportCoverage(kind, filtro, rows);
    ReportData data = kind == ReportKind::Treinamento ? TreinamentoReportData(std::move(rows))
                                                      : ComercialReportData(std::move(rows));
    data.addConstant(QStringLiteral("periodo"), coverage.period);
    data.addConstant(QStringLiteral("filtro"), coverage.filter);
    return data;
}

namespace {
ReportTemplate BuiltIn(ReportKind kind)
{
    QString ignored;
    const std::optional<ReportTemplate> tpl = ParseReportTemplate(
        kind == ReportKind::Treinamento ? BuiltInTreinamentoTemplate() : BuiltInComercialTemplate(),
        &ignored);
    Q_ASSERT_X(tpl, "BuiltIn", qPrintable(ignored));
    return tpl ? *tpl : ReportTemplate();
}
} // namespace

ReportTemplate ReportTemplateFor(ReportKind kind, const QString &folder, const QStringList &fields,
                                 QString *status)
{
    if (status)
        status->clear();
    if (kind == ReportKind::Treinamento || folder.isEmpty())
        return BuiltIn(kind);
    const QString path = QDir(folder).filePath(QString::fromLatin1(ComercialTemplateFile));
    // A template is a few kilobytes of text: a pipe or a device under that name, or
    // anything far larger, is not one (and reading it might never end). A link that leads
    // nowhere is said, as any other file that cannot be read: only no file at all is
    // silence.
    constexpr qint64 Limit = 1 << 20;
    QByteArray bytes;
    QString why;
    bool missing = false;
    if (!ReadSmallRegularFile(path, Limit, bytes, why, &missing)) {
        if (missing)
            return BuiltIn(kind);
    } else {
        QString text = QString::fromUtf8(bytes);
        if (text.contains(QChar::ReplacementCharacter))
            text = DecodeWindows1252(bytes); // saved by an editor in Windows-1252
        text.remove(u'\r');
        const std::optional<ReportTemplate> tpl = ParseReportTemplate(text, &why);
        if (tpl && CheckReportTemplate(*tpl, fields, &why))
            return *tpl;
    }
    if (status)
        *status = QStringLiteral("Modelo %1 não usado (%2); relatório no modelo interno.")
                      .arg(QString::fromLatin1(ComercialTemplateFile), why);
    return BuiltIn(kind);
}

void NoteDataAge(ReportTemplate &tpl, const QString &note)
{
    if (note.isEmpty())
        return;
    auto title = std::find_if(tpl.bands.begin(), tpl.bands.end(),
                              [](const ReportBand &b) { return b.kind == BandKind::Title; });
    if (title == tpl.bands.end()) {
        ReportBand band;
        band.kind = BandKind::Title;
        band.height = 0;
        title = tpl.bands.insert(tpl.bands.begin(), band);
    }
    constexpr double lineHeight = 5; // millimetres
    ReportElement e;
    e.text = note; // a date and a time: nothing in it reads as an expression
    e.rect = QRectF(0, title->height + 0.5, tpl.bodyWidth(), lineHeight - 1);
    e.align = ElementAlign::Right;
    e.size = 8;
    e.bold = true;
    e.color = 0xB00000;
    title->elements.append(e);
    title->height += lineHeight;
}
