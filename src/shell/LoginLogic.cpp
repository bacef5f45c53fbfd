/*
 * Builds the query that finds a user, judges the login from the row it returned, and copies such a
 * row into the global vgUserLogado. The caller runs the statement and hands over the opened
 * result; nothing here queries by itself.
 */
#include "LoginLogic.h"

#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"

SqlStatement UserLookupStatement(const QString &userText)
{
    const QString t = Trim(userText);
    int id = 0;
    // A text that IsInteger accepts but TryStrToInt cannot convert is looked up as a login name
    // instead.
    if (IsInteger(t) && TryStrToInt(t, id))
        return {QStringLiteral("SELECT * FROM HABILIDADES WHERE (HAB_ID = $1)"),
                {QString::number(id)}};
    return {QStringLiteral("SELECT * FROM HABILIDADES WHERE (HAB_LOGIN = $1) "), {t}};
}

LoginDecision DecideLogin(const DataSet &lookup, const QString &userText, const QString &password,
                          bool autoLoginChecked, const QString &machineName)
{
    if (!lookup.isActive() || lookup.isEmpty())
        return LoginDecision::UnknownUser;
    // Decided before the password check, so a number with no password is never accepted here.
    if (IsInteger(userText) && password.isEmpty())
        return LoginDecision::FillLogin;
    const QString stored = Trim(lookup.text(QStringLiteral("HAB_PASS")));
    bool accepted = false;
    // With autoLoginChecked, 32 characters (an MD5 in hex) are taken as a token, which must match
    // the digest of the stored value joined to the machine name. Otherwise the digest of the
    // password must equal the stored value.
    if (autoLoginChecked && password.size() == 32)
        accepted = password == MD5(stored + Trim(machineName));
    else
        accepted = stored == MD5(password);
    return accepted ? LoginDecision::Accepted : LoginDecision::WrongPassword;
}

void LerDadosUsuario(const DataSet &query)
{
    if (!query.isActive() || query.isEmpty())
        return;
    auto field = [&](const char *name) { return Trim(query.text(QString::fromLatin1(name))); };
    vgUserLogado.ID = field("hab_id");
    vgUserLogado.Nome = field("hab_nome");
    vgUserLogado.Setor = vgLstHabSetor.describe(field("hab_setor"));
    vgUserLogado.Status = vgLstHabStatus.describe(field("hab_st"));
    vgUserLogado.Rm = field("hab_ramal");
    vgUserLogado.UserLogin = field("hab_login");
    vgUserLogado.Pass = field("hab_pass");
    vgUserLogado.Email = field("hab_email");
    vgUserLogado.Site = field("hab_site");
}
