#pragma once

// Process-wide session records and variables, and the code lists that give every coded
// column its texts. Workers and windows reach these directly; the two shared flags are
// atomic because several threads poll them.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

// Day count from 30/12/1899 00:00; the fraction is the time of day. 0 means "not set".
using TDateTime = double;

struct TDadosConexoes {
    std::int8_t DadosOn = 0;    // reserved
    std::int8_t PrefConect = 0; // 0 = Internet (ServPostgresNet), 1 = local network (ServPostgres)
    bool ServOnLine = false;    // reserved
    QString ServPostgresNet;
    QString ServPostgres;
    QString UserPostgres; // reserved: the account name is fixed by the connect procedure
    QString PassPostgres; // never stored in Config.ini
};

struct TDadosHabilidades {
    bool IniciarCadastro = false;
    QString ID;
    QString Nome;
    QString Nivel;  // reserved
    QString Setor;  // code list entry, e.g. "4 - Suporte"
    QString Status; // code list entry, e.g. "1 - Ativo"
    QString Rm;
    QString Pass; // MD5 digest of the password as stored
    QString Email;
    QString Site;
    QString UserLogin;
    QString UltEntidade;
    QString UltHabilidade;
    QString UltAgenda;
};

struct TDadosClientes {
    bool IniciarCadastro = false;
    QString ID;
    QString Fantasia;
    QString Razao;
    QString Tipo; // five client-kind positions, e.g. "-T---"
    QString Ramo;
};

struct TDadosZimbeta {
    bool IniciarCadastro = false;
    QString ID;
    TDateTime HrINI = 0;
    bool Pisca = false; // reserved
    std::int8_t Status = 0;
};

struct TDadosFiltro {
    std::int8_t CodFiltro = 0;
    QString DescFiltro;
    QString ID; // hand-back value of the code pick dialogs
    TDateTime dtInicial = 0;
    TDateTime dtFinal = 0;
    QString Inicio;
    QString Fim;
    QString IDCliente;
    QString DescCliente;
    QString IDHabilidade;
    QString DescHabilidade;
    QString Descricao;
    QString Tipo;
    QString ST;
    bool Retorno = false; // reserved
};

struct TDadosMaquina {
    QString NomeMaquina;
    QString IPv4;  // reserved
    QString ipMAC; // reserved
    TDateTime DtInstall = 0;
    TDateTime DtUltLogon = 0;
    QString Hora; // reserved
    QString UltUserLogon;
    bool AutoLogin = false;
    bool AutoStart = false;
    bool DashBoard = false; // true = the dashboard is disabled on this workstation
    QString DashBoardOrdem; // the order of the board's rows, as the file says it
    TDadosHabilidades Usuario;
};

struct TDadosTotals {
    int TotRegistros = 0;
    int TotInstalacoes = 0;
    int TotAtualizacoes = 0;
    int TotTreinamento = 0;
    int TotReparo = 0;
    int TotComercial = 0;
    int TotOutros = 0;
    int TotConcluidas = 0;
    int TotCanceladas = 0;
    int TotRemarcadas = 0;
    int TotEmVista = 0;
    int TotAgendadas = 0;
};

// A code list as the program stores it: entries enclosed in "|" and separated by ",".
// The entry at position n is the entry of code n.
class CodeList {
public:
    // Where a code outside the list lands when it is described.
    enum class Fallback { LastEntry, FirstEntry };

    explicit CodeList(const char *stored, Fallback fallback = Fallback::LastEntry,
                      int codeWithoutDigits = 9);

    const QString &stored() const { return m_stored; }
    const QStringList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    // The entry at the position, or an empty text outside the list.
    QString entry(int position) const;
    // The entry of a stored code, read by its digits alone (blanks and anything else
    // dropped; no digits counts as the list's code for that). A code beyond the list
    // gives the fallback entry; an empty (or blank) code gives an empty text.
    QString describe(const QString &code) const;

    static QStringList split(const QString &stored);

private:
    QString m_stored;
    QStringList m_entries;
    Fallback m_fallback;
    int m_codeWithoutDigits;
};

extern const CodeList vgLstUF;
extern const CodeList vgLstHabSetor;
extern const CodeList vgLstHabStatus;
extern const CodeList vgLstRegime;
extern const CodeList vgLstTipoAgenda;
extern const CodeList vgLstTipoComerciais;
extern const CodeList vgLstSituacaoAgenda;
extern const CodeList vgLstSituacaoCliente;

// Month names, indexed by the month number 1..12.
struct MonthNames {
    QString operator[](int month) const;
};
extern const MonthNames vgMes;

extern TDadosConexoes vgDados;
extern TDadosHabilidades vgUserLogado;
extern TDadosHabilidades vgHabilidade;
extern TDadosClientes vgCliente;
extern TDadosZimbeta vgZimbeta;
extern QList<TDadosZimbeta> vgDashBoard;
extern TDadosFiltro vgFiltro;
extern TDadosMaquina vgMaquina;
extern TDadosTotals vgTotals;
extern std::atomic<bool> vgSair;
extern std::atomic<bool> vgDescansaTela;
extern std::int8_t vgDirection;
extern std::int8_t vgISplsh;

// Puts every session variable back to its value at process start (used between tests).
void ResetSessionVars();
