/*
 * Turns a code into its list entry and, when allowed, lets the person pick one in a modal dialog.
 * The Retorna_ functions try the lookup first and open a dialog only if it fails and vpEscolhe is
 * true. An accepted dialog leaves its result in the global vgFiltro, as ID or dtInicial, which is
 * read right after exec(), before another picker can overwrite it.
 */
#include "uRotinas.h"

#include "CodeLookups.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "ufrmDiag_Data.h"
#include "ufrmDiag_Lista.h"
#include "ufrmDiag_SimNao.h"

#include <QApplication>

namespace {

// Dialog must be constructible from a parent widget and offer chooseCurrent(). An unknown code
// gives an empty text when picking is off, while a cancelled dialog gives cancelValue, so a caller
// can tell "not found" from "cancelled".
template <class Dialog>
QString describeOrPick(const CodeList &list, const QString &vpStr, bool vpEscolhe,
                       const char *cancelValue)
{
    if (const auto entry = LookupCode(list, vpStr))
        return *entry;
    if (!vpEscolhe)
        return {};
    Dialog dialog(QApplication::activeWindow());
    dialog.chooseCurrent(vpStr);
    return dialog.exec() == QDialog::Accepted ? vgFiltro.ID : QString::fromLatin1(cancelValue);
}

// Unlike the list pickers above, a cancel here gives an empty text, the same as an unrecognised
// answer with picking off.
QString simNao(const QString &vpStr, bool vpEscolhe, const QString &caption, bool naoMarked)
{
    if (const auto answer = LookupSimNao(vpStr))
        return *answer;
    if (!vpEscolhe)
        return {};
    TfrmDiag_SimNao dialog(caption, naoMarked, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? vgFiltro.ID : QString();
}

} // namespace

QString Retorna_DescHabSetor(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_HabSetor>(vgLstHabSetor, vpStr, vpEscolhe, "9");
}

QString Retorna_DescHabStatus(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_HabStatus>(vgLstHabStatus, vpStr, vpEscolhe, "9");
}

QString Retorna_DescTipoAgenda(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_TipoAgenda>(vgLstTipoAgenda, vpStr, vpEscolhe, "9");
}

QString Retorna_DescSituacaoAgenda(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_SituacaoAgenda>(vgLstSituacaoAgenda, vpStr, vpEscolhe, "9");
}

QString Retorna_DescTipoComercial(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_TipoComercias>(vgLstTipoComerciais, vpStr, vpEscolhe, "0");
}

QString Retorna_DescSituacaoCliente(const QString &vpStr, bool vpEscolhe)
{
    return describeOrPick<TfrmDiag_SituacaoCliente>(vgLstSituacaoCliente, vpStr, vpEscolhe, "0");
}

QString Retorna_Regime(const QString &vpStr, bool vpEscolhe)
{
    if (const auto entry = LookupRegime(vpStr))
        return *entry;
    // With picking off, an unknown regime becomes the first entry of the list rather than an empty
    // text, so a caller that writes the result back changes the field to that entry.
    if (!vpEscolhe)
        return vgLstRegime.entry(0);
    TfrmDiag_Regime dialog(QApplication::activeWindow());
    dialog.chooseCurrent(vpStr);
    return dialog.exec() == QDialog::Accepted ? vgFiltro.ID : QStringLiteral("0");
}

QString Retorna_SimNaoAcessoRemoto(const QString &vpStr, bool vpEscolhe)
{
    return simNao(vpStr, vpEscolhe, QStringLiteral("Acesso Remoto"), false);
}

QString Retorna_SimNaoBoletoEmail(const QString &vpStr, bool vpEscolhe)
{
    return simNao(vpStr, vpEscolhe, QStringLiteral("Boleto via e-mail"), false);
}

QString Retorna_SimNaoTitulo(const QString &vpStr, bool vpEscolhe, const QString &vpTitulo)
{
    return simNao(vpStr, vpEscolhe, vpTitulo, true);
}

QString Escolhe_UF(const QString &vpStr)
{
    if (StateAccepted(vpStr))
        return vpStr;
    TfrmDiag_UF dialog(QApplication::activeWindow());
    dialog.chooseCurrent(vpStr);
    return dialog.exec() == QDialog::Accepted ? vgFiltro.ID : QString();
}

// The pickers open on what the field holds in any form a person types: with or without
// seconds, a two-digit year, a date alone (midnight), day and month alone (this year).
QString Escolhe_Data(const QString &vpStr)
{
    TDateTime start = 0;
    const bool valid = TryStrToDateTime(vpStr, start);
    // A text that does not parse hands the dialog a null date instead of the zero in start, which
    // would be a real day.
    TfrmDiag_Data dialog(valid ? ToQDate(start) : QDate(), QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return ToQDate(vgFiltro.dtInicial).toString(QStringLiteral("dd/MM/yyyy"));
}

QString Escolhe_DataHora(const QString &vpStr)
{
    TDateTime start = 0;
    const bool valid = TryStrToDateTime(vpStr, start);
    TfrmDiag_DataHora dialog(valid ? ToQDateTime(start) : QDateTime(),
                             QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Case matters in this format: MM is the month, mm the minutes, and HH counts from 0 to 23.
    return ToQDateTime(vgFiltro.dtInicial).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
