#include "ReportBuilder.h"

#include "ReportQueries.h"
#include "foundation/Cp1252.h"
#include "foundation/SafeFile.h"

#include <QDir>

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

ReportData MakeReportData(ReportKind kind, ReportRows rows)
{
    return kind == ReportKind::Treinamento ? TreinamentoReportData(std::move(rows))
                                           : ComercialReportData(std::move(rows));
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
