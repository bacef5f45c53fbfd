/*
 * Compares the shared code lists with fixed tables of Portuguese labels: their entries, their
 * stored text form, and the label found for a code typed or padded in various ways. It also checks
 * the month names and the starting values of the session globals. The data rows carry pointers to
 * the global lists themselves, so the tests read the same objects the program uses.
 */
#include "foundation/uGlobalVars.h"

#include <QTest>

// Test rows are stored through Qt's meta-type system, which has to know this pointer type for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(const CodeList *)

class TestCodeLists : public QObject {
    Q_OBJECT
private slots:
    // In the numbered lists the number before each label equals its position, so "3 - Comercial"
    // has to stay at index 3. Labels are compared character by character, accents included.
    void entries_data()
    {
        QTest::addColumn<const CodeList *>("list");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sector") << &vgLstHabSetor
                                << QStringList{"0 - Outros",     "1 - Diretoria",
                                               "2 - Financeiro", "3 - Comercial",
                                               "4 - Suporte",    "5 - Desenvolvimento",
                                               "6 - Atendimento"};
        QTest::newRow("status") << &vgLstHabStatus
                                << QStringList{"0 - Inativo", "1 - Ativo", "2 - Ferias",
                                               "3 - Atestado", "4 - Licensa"};
        QTest::newRow("regime") << &vgLstRegime
                                << QStringList{"0 - Nenhum", "1 - Simples Nacional",
                                               "2 - Lucro Real", "3 - Lucro Presumido"};
        QTest::newRow("type") << &vgLstTipoAgenda
                              << QStringList{"0 - Outros",      "1 - Instalação", "2 - Atualização",
                                             "3 - Treinamento", "4 - Reparo",     "5 - Comercial"};
        QTest::newRow("state") << &vgLstSituacaoAgenda
                               << QStringList{"0 - Agendado",  "1 - Em Visita", "2 - Concluído",
                                              "3 - Em Atraso", "4 - Remarcado", "5 - Cancelado"};
        QTest::newRow("commercial")
            << &vgLstTipoComerciais
            << QStringList{"0 - Outros", "1 - Telefone", "2 - Visita", "3 - e-Mail"};
        QTest::newRow("situation")
            << &vgLstSituacaoCliente
            << QStringList{
                   "0 - Outros",           "1 - Visita Agendada",  "2 - Aguardando Posição",
                   "3 - Interessado",      "4 - Indeciso",         "5 - Proposta Enviada",
                   "6 - Desistiu",         "7 - Contrato Fechado", "8 - Satisfeito Soft Atual",
                   "9 - Cancelou Contrato"};
        // These entries have no number in front, so only their order ties them to an index; "EX"
        // comes last, outside the alphabetical order.
        QTest::newRow("states") << &vgLstUF
                                << QStringList{"AC", "AL", "AM", "AP", "BA", "CE", "DF",
                                               "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                                               "PB", "PE", "PI", "PR", "RJ", "RN", "RO",
                                               "RR", "RS", "SC", "SE", "SP", "TO", "EX"};
    }
    void entries()
    {
        QFETCH(const CodeList *, list);
        QFETCH(QStringList, expected);
        QCOMPARE(list->entries(), expected);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(list->entry(i), expected.at(i));
        // One step before the first entry and one past the last both give an empty string, so
        // callers need no range check of their own.
        QCOMPARE(list->entry(-1), QString());
        QCOMPARE(list->entry(int(expected.size())), QString());
        // The stored form is the entries enclosed in "|" and joined by ",".
        QCOMPARE(list->stored(), "|" + expected.join("|,|") + "|");
    }

    // An empty or blank code gives an empty label. Any other code that matches no entry gives a
    // fallback: the last entry in the sector, type, state and commercial rows, but the first one
    // in the client situation rows.
    void describe_data()
    {
        QTest::addColumn<const CodeList *>("list");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sector 3") << &vgLstHabSetor << "3"
                                  << "3 - Comercial";
        QTest::newRow("sector padded") << &vgLstHabSetor << " 3 "
                                       << "3 - Comercial";
        // The sector codes end at 6, so 8 takes the last entry, as "abc" does two rows below.
        QTest::newRow("sector 8") << &vgLstHabSetor << "8"
                                  << "6 - Atendimento";
        QTest::newRow("sector letters") << &vgLstHabSetor << "abc"
                                        << "6 - Atendimento";
        QTest::newRow("sector empty") << &vgLstHabSetor << ""
                                      << "";
        QTest::newRow("sector blank") << &vgLstHabSetor << "  "
                                      << "";
        // A char(2) column pads "3" to "3 ", so the blank must not stop the match.
        QTest::newRow("type char(2)") << &vgLstTipoAgenda << "3 "
                                      << "3 - Treinamento";
        // Too large for a 32-bit integer, yet it has to end like any other code above the range
        // and not wrap round to a valid one.
        QTest::newRow("type huge") << &vgLstTipoAgenda << "99999999999999"
                                   << "5 - Comercial";
        QTest::newRow("state 6") << &vgLstSituacaoAgenda << "6"
                                 << "5 - Cancelado";
        // 0 is a real code and must not be taken for a missing one.
        QTest::newRow("status 0") << &vgLstHabStatus << "0"
                                  << "0 - Inativo";
        // 10 is one above the highest code, 9, and falls back to "0 - Outros"; the row for 9 below
        // shows that the top code itself is still found.
        QTest::newRow("situation 10") << &vgLstSituacaoCliente << "10"
                                      << "0 - Outros";
        QTest::newRow("situation letters") << &vgLstSituacaoCliente << "x"
                                           << "0 - Outros";
        QTest::newRow("situation 9") << &vgLstSituacaoCliente << "9"
                                     << "9 - Cancelou Contrato";
        QTest::newRow("commercial 7") << &vgLstTipoComerciais << "7"
                                      << "3 - e-Mail";
    }
    void describe()
    {
        QFETCH(const CodeList *, list);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(list->describe(code), expected);
    }

    void storedForms()
    {
        // The text is written out in full, so the format is checked without the join that
        // entries() uses to build its expectation.
        QCOMPARE(
            vgLstRegime.stored(),
            QString("|0 - Nenhum|,|1 - Simples Nacional|,|2 - Lucro Real|,|3 - Lucro Presumido|"));
        // Between bars a comma and a blank belong to the entry, and a doubled bar stands for one:
        // "|d||e|" gives "d|e". An entry without bars, such as c, is accepted as well.
        QCOMPARE(CodeList::split("|a, b|,c,|d||e|"), QStringList({"a, b", "c", "d|e"}));
        // Empty text gives no entries, not one empty entry.
        QCOMPARE(CodeList::split(""), QStringList());
    }

    void monthsAndInitialState()
    {
        // Month numbers index the array directly, from 1 to 12. The slots 0 and 13 exist and are
        // empty.
        QCOMPARE(vgMes[1], QString("Janeiro"));
        QCOMPARE(vgMes[3], QString::fromUtf8("Março"));
        QCOMPARE(vgMes[12], QString("Dezembro"));
        QCOMPARE(vgMes[0], QString());
        QCOMPARE(vgMes[13], QString());

        // These checks hold only while no test before them in this program changes the globals.
        QVERIFY(vgUserLogado.UserLogin.isEmpty());
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(0));
        QCOMPARE(vgFiltro.dtInicial, 0.0);
        QVERIFY(vgDashBoard.isEmpty());
        QVERIFY(!vgSair.load());
        QVERIFY(!vgDescansaTela.load());
        // This is a property of the atomic type, fixed at compile time, so loading such a flag
        // never waits for a lock.
        QVERIFY(vgSair.is_always_lock_free);
    }
};

QTEST_GUILESS_MAIN(TestCodeLists)
#include "tst_codelists.moc"
