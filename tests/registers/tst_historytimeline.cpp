/*
 * Feeds hand-made history entries to HistoryTextLines, HistoryMomentText and HistoryCsvRows and
 * compares the results with exact literals, down to the padding blanks. Each _data slot fills a
 * table of rows, and the slot of the same name runs once per row, fetching the columns by name.
 * The expected times hold only in the zone that initTestCase sets before the first test. No
 * database or window is needed, since the entries are built in memory.
 */
#include "registers/HistoryTimeline.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

// The readable texts of the history, on rows as the triggers write them.
class TestHistoryTimeline : public QObject {
    Q_OBJECT
private:
    // The defaults describe a change made through the program, so most rows give just table,
    // operation and JSON. The key is fixed at 12, which is why the expected texts name record 12.
    static HistoryEntry entry(const QString &table, QChar operation, const QString &changes,
                              const QString &user = QStringLiteral("ANA"),
                              const QString &station = QStringLiteral("ESTACAO-3"),
                              const QString &role = QStringLiteral("zimbeta_app"))
    {
        HistoryEntry e;
        e.id = 1;
        e.table = table;
        e.key = 12;
        // 13:32:05 at Greenwich is 10:32:05 in São Paulo, the workstation's zone here.
        e.moment = QStringLiteral("2026-12-14 13:32:05.123456+00");
        e.operation = operation;
        e.changes = changes;
        e.user = user;
        e.station = station;
        e.role = role;
        return e;
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Sao_Paulo");
        // The C library reads TZ again here; without this call, conversions could keep the zone
        // the process started with. In December 2026 São Paulo is three hours behind UTC.
        tzset();
    }

    // In the JSON, "de" holds the old value and "para" the new one, under the database column's
    // name.
    void changeTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("user"); // empty: a change made outside the program
        QTest::addColumn<QStringList>("lines");
        const QString zim = HistoryTable::appointments;
        const QString cli = HistoryTable::clients;
        const QString hab = HistoryTable::users;
        const QString head = QStringLiteral("14/12/2026 10:32:05  ANA  (ESTACAO-3)  ");
        // A further line of the same entry carries no moment, user or station, just as many blanks
        // as the head is wide: 19 + 3 + 11 characters and three gaps of two make 39.
        const QString under(head.size(), u' ');

        QTest::newRow("appointment state")
            << zim << "U"
            << R"({"zim_st": {"de": "0", "para": "1"}})"
            << "ANA" << QStringList{head + "Situação: 0 - Agendado → 1 - Em Visita"};
        // The stored codes carry a trailing blank, which must go before the label is looked up: "1
        // " finds Instalação.
        QTest::newRow("type, padded")
            << zim << "U"
            << R"({"zim_tipo": {"de": "1 ", "para": "5 "}})"
            << "ANA" << QStringList{head + "Tipo: 1 - Instalação → 5 - Comercial"};
        QTest::newRow("client situation from null")
            << zim << "U"
            << R"({"zim_sitcli": {"de": null, "para": "5"}})"
            << "ANA" << QStringList{head + "Sit. Cliente: (vazio) → 5 - Proposta Enviada"};
        QTest::newRow("commercial action to null")
            << zim << "U"
            << R"({"zim_comtipo": {"de": "3", "para": null}})"
            << "ANA" << QStringList{head + "Ação: 3 - e-Mail → (vazio)"};
        QTest::newRow("code outside the list, as stored")
            << zim << "U"
            << R"({"zim_st": {"de": "0", "para": "9"}})"
            << "ANA" << QStringList{head + "Situação: 0 - Agendado → 9"};
        // The database column picks the list of labels, not the caption: zim_st and cli_sit both
        // read "Situação", yet their codes mean different things.
        QTest::newRow("client's situation")
            << cli << "U"
            << R"({"cli_sit": {"de": "4", "para": "7"}})"
            << "ANA" << QStringList{head + "Situação: 4 - Indeciso → 7 - Contrato Fechado"};
        QTest::newRow("regime") << cli << "U"
                                << R"({"cli_regime": {"de": "0", "para": "2"}})"
                                << "ANA"
                                << QStringList{head + "Regime: 0 - Nenhum → 2 - Lucro Real"};
        QTest::newRow("yes/no") << cli << "U"
                                << R"({"cli_acessoremoto": {"de": "N", "para": "S"}})"
                                << "ANA" << QStringList{head + "A. Remoto: Não → Sim"};
        // The lines don't follow the order of the JSON text: hab_st is written first, but Setor
        // comes out on top.
        QTest::newRow("sector and status")
            << hab << "U"
            << R"({"hab_st": {"de": "1", "para": "2"}, "hab_setor": {"de": "3", "para": "4"}})"
            << "ANA"
            << QStringList{head + "Setor: 3 - Comercial → 4 - Suporte",
                           under + "Status: 1 - Ativo → 2 - Ferias"};
        // Start comes before end although zim_hrfin precedes zim_hrini both in the JSON and
        // alphabetically, so sorting the keys would break this row.
        QTest::newRow("moved to Thursday")
            << zim << "U"
            << R"({"zim_hrfin": {"de": "2026-12-14 11:00:00", "para": "2026-12-17 11:00:00"},
                   "zim_hrini": {"de": "2026-12-14 10:00:00", "para": "2026-12-17 10:00:00"}})"
            << "ANA"
            << QStringList{head + "Hr Inicio: 14/12/2026 10:00:00 → 17/12/2026 10:00:00",
                           under + "Prev. Fim: 14/12/2026 11:00:00 → 17/12/2026 11:00:00"};
        QTest::newRow("proposal money and date")
            << zim << "U"
            << R"({"zim_vrproposta": {"de": null, "para": "1234.50"},
                   "zim_dtproposta": {"de": null, "para": "2026-12-20"}})"
            << "ANA"
            << QStringList{head + "Dt Proposta: (vazio) → 20/12/2026",
                           under + "Vr Proposta: (vazio) → 1234,50"};
        // Font table and control words vanish, and the \par inside the text becomes a blank. The
        // excerpt is cut in mid-word after 59 characters, and the ellipsis makes it 60.
        QTest::newRow("rich-text notes as an excerpt")
            << zim << "U"
            << R"({"zim_obsfechamento": {"de": null, "para": "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Cliente pediu \\b retorno\\b0  na semana que vem\\par para revisar o contrato e a proposta enviada\\par}"}})"
            << "ANA"
            << QStringList{head + "Observacoes de Fechamento: (vazio) → Cliente pediu retorno na "
                                  "semana que vem para revisar o cont…"};
        // The JSON has a flag here in place of the de/para pair, so there is no arrow to print.
        QTest::newRow("password: never a value") << hab << "U"
                                                 << R"({"hab_pass": {"alterada": true}})"
                                                 << "ANA" << QStringList{head + "Senha: alterada"};
        // For a creation the head line says just "Criado", and the new values follow below without
        // an arrow. zim_id is dropped.
        QTest::newRow("created, its number left out")
            << zim << "I"
            << R"({"zim_id": {"de": null, "para": "12"}, "zim_st": {"de": null, "para": "0"},
                   "zim_descricao": {"de": null, "para": "VISITA"}})"
            << "ANA"
            << QStringList{head + "Criado", under + "Descricao: VISITA",
                           under + "Situação: 0 - Agendado"};
        // A removal lists the old values, taken from "de", since "para" is null throughout. The
        // phone loses its trailing blanks.
        QTest::newRow("removed") << cli << "D"
                                 << R"({"cli_id": {"de": "12", "para": null},
                                        "cli_uf": {"de": "ES", "para": null},
                                        "cli_tel1": {"de": "27 3000-0000  ", "para": null}})"
                                 << "ANA"
                                 << QStringList{head + "Excluído", under + "UF: ES",
                                                under + "Tel 1: 27 3000-0000"};
        // With no program user, the role takes the user's place. The prefix then has another
        // width, so the line is spelled out instead of using head.
        QTest::newRow("outside the program: the role")
            << zim << "U"
            << R"({"zim_st": {"de": "0", "para": "5"}})"
            << ""
            << QStringList{"14/12/2026 10:32:05  postgres  (psql)  Situação: 0 - Agendado → "
                           "5 - Cancelado"};
        // An unknown column keeps its database name as caption and its values as stored, so the
        // change still shows.
        QTest::newRow("a column the program does not know")
            << zim << "U"
            << R"({"zim_novo": {"de": "a", "para": "b"}})"
            << "ANA" << QStringList{head + "zim_novo: a → b"};
    }
    void changeTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, changes);
        QFETCH(QString, user);
        QFETCH(QStringList, lines);
        // An empty user in the row also switches station and role to those of a psql session.
        // front() needs a non-empty operation.
        const HistoryEntry e =
            user.isEmpty() ? entry(table, operation.front(), changes, {}, "psql", "postgres")
                           : entry(table, operation.front(), changes);
        QCOMPARE(HistoryTextLines({e}, false), lines);
    }

    // Several rows line up their columns; a period's list names the record.
    void columnsLineUp()
    {
        const QList<HistoryEntry> entries = {
            entry(HistoryTable::appointments, u'U', R"({"zim_st": {"de": "0", "para": "1"}})"),
            entry(HistoryTable::clients, u'U', R"({"cli_uf": {"de": "ES", "para": "SP"}})", {},
                  "psql", "postgres"),
        };
        // Each column is as wide as its longest cell plus two blanks: ANA is padded to the 8 of
        // postgres, (psql) to the 11 of (ESTACAO-3), and "Cliente 12" to the 14 of "Agendamento
        // 12".
        QCOMPARE(HistoryTextLines(entries, true),
                 (QStringList{"14/12/2026 10:32:05  ANA       (ESTACAO-3)  Agendamento 12  "
                              "Situação: 0 - Agendado → 1 - Em Visita",
                              "14/12/2026 10:32:05  postgres  (psql)       Cliente 12      "
                              "UF: ES → SP"}));
    }

    void moments_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utc") << "2026-12-14 13:32:05+00"
                             << "14/12/2026 10:32:05";
        // 19:17:05.5 less 5:45 is 13:32:05.5 UTC, hence 10:32:05 local; the half second is
        // dropped, not rounded.
        QTest::newRow("fraction, hours and minutes") << "2026-12-14 19:17:05.5+05:45"
                                                     << "14/12/2026 10:32:05";
        // 23:32:05 plus four hours is 03:32:05 UTC on the 15th, so the local date moves on as
        // well.
        QTest::newRow("west, past midnight") << "2026-12-14 23:32:05-04"
                                             << "15/12/2026 00:32:05";
        QTest::newRow("unreadable stays") << "infinity"
                                          << "infinity";
    }
    void moments()
    {
        QFETCH(QString, server);
        QFETCH(QString, shown);
        QCOMPARE(HistoryMomentText(server), shown);
    }

    // One CSV line per changed column; the password's value is never there.
    void csvRows()
    {
        const HistoryEntry e = entry(
            HistoryTable::users, u'U',
            R"({"hab_pass": {"alterada": true}, "hab_login": {"de": "ANA", "para": "ANAC"}})");
        // Unlike the text lines, each CSV row repeats moment, user, station, role, record and
        // operation, so it can stand alone. The last three cells are caption, old and new value;
        // for the password the old one stays empty and the new one holds the word "alterada".
        QCOMPARE(HistoryCsvRows(e),
                 (QList<QStringList>{{"14/12/2026 10:32:05", "ANA", "ESTACAO-3", "zimbeta_app",
                                      "Usuário", "12", "Alterado", "Login", "ANA", "ANAC"},
                                     {"14/12/2026 10:32:05", "ANA", "ESTACAO-3", "zimbeta_app",
                                      "Usuário", "12", "Alterado", "Senha", "", "alterada"}}));
    }
};

// A QCoreApplication is enough for these tests. The .moc include below is needed because the
// Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestHistoryTimeline)
#include "tst_historytimeline.moc"
