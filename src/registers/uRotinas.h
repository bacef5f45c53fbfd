#pragma once

// The code lookups and pickers of the registers: a stored or typed code becomes its
// entry; an empty field, where a dialog is allowed, opens the pick dialog next to the
// field that has the focus, with the field's code (or the first entry) highlighted.

#include <QString>

QString Retorna_DescHabSetor(const QString &vpStr, bool vpEscolhe);
QString Retorna_DescHabStatus(const QString &vpStr, bool vpEscolhe);
QString Retorna_DescTipoAgenda(const QString &vpStr, bool vpEscolhe);
QString Retorna_DescSituacaoAgenda(const QString &vpStr, bool vpEscolhe);
QString Retorna_DescTipoComercial(const QString &vpStr, bool vpEscolhe);
QString Retorna_DescSituacaoCliente(const QString &vpStr, bool vpEscolhe);
QString Retorna_Regime(const QString &vpStr, bool vpEscolhe);
QString Retorna_SimNaoAcessoRemoto(const QString &vpStr, bool vpEscolhe);
QString Retorna_SimNaoBoletoEmail(const QString &vpStr, bool vpEscolhe);
QString Retorna_SimNaoTitulo(const QString &vpStr, bool vpEscolhe, const QString &vpTitulo);
// A state typed that occurs in the state list is kept as it is (returned unchanged);
// otherwise the state dialog chooses, empty on cancel.
QString Escolhe_UF(const QString &vpStr);
// The date pickers open on the field's date (and time) in any form the program reads, on
// today (now) otherwise; empty on cancel, else "dd/MM/yyyy" ("dd/MM/yyyy HH:mm:ss").
QString Escolhe_Data(const QString &vpStr);
QString Escolhe_DataHora(const QString &vpStr);
