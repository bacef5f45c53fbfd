/*
 * Checks the code lookups against fixed tables of typed text and the exact answer each must give.
 * Every function ending in _data fills rows that Qt Test hands, one at a time, to the function
 * with the same name without the ending. A lookup with no entry returns an empty optional, which
 * value_or turns into "(none)" so that it compares as plain text. The rows share no state, so they
 * can run alone or in any order.
 */
#include "foundation/uGlobalVars.h"
#include "registers/CodeLookups.h"

#include <QTest>

// Lets a list pointer travel as a test column: rows point at the global lists and copy nothing.
Q_DECLARE_METATYPE(const CodeList *)

class TestCodeLookups : public QObject {
    Q_OBJECT
private slots:
    void codes_data()
    {
        QTest::addColumn<const CodeList *>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "(none)": no entry, a dialog may follow
        QTest::newRow("sector 3") << &vgLstHabSetor << "3"
                                  << "3 - Comercial";
        // A number above the codes is not refused: 8, and 9 below, both give the entry with code
        // 6.
        QTest::newRow("sector 8") << &vgLstHabSetor << "8"
                                  << "6 - Atendimento";
        QTest::newRow("sector abc") << &vgLstHabSetor << "abc"
                                    << "6 - Atendimento";
        // Empty text is kept apart from unreadable text: "abc" falls back to an entry, "" gives
        // none.
        QTest::newRow("sector empty") << &vgLstHabSetor << ""
                                      << "(none)";
        QTest::newRow("sector cancelled") << &vgLstHabSetor << "9"
                                          << "6 - Atendimento";
        // Below the codes the fallback is at the other end: -1 gives code 1, where 8 gives code 6.
        QTest::newRow("sector -1") << &vgLstHabSetor << "-1"
                                   << "1 - Diretoria";
        QTest::newRow("status cancelled") << &vgLstHabStatus << "9"
                                          << "4 - Licensa";
        QTest::newRow("state 6") << &vgLstSituacaoAgenda << "6"
                                 << "5 - Cancelado";
        // The fallback entry need not carry a high code: in this list 10 gives code 0.
        QTest::newRow("situation 10") << &vgLstSituacaoCliente << "10"
                                      << "0 - Outros";
        QTest::newRow("commercial 2") << &vgLstTipoComerciais << " 2 "
                                      << "2 - Visita";
    }
    void codes()
    {
        QFETCH(const CodeList *, list);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LookupCode(*list, text).value_or("(none)"), expected);
    }

    void regime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << "1"
                           << "1 - Simples Nacional";
        QTest::newRow("3") << " 3 "
                           << "3 - Lucro Presumido";
        // Unlike the code lists, the regime has no fallback entry: 7, -1 and letters all give
        // none.
        QTest::newRow("7") << "7"
                           << "(none)";
        QTest::newRow("-1") << "-1"
                            << "(none)";
        QTest::newRow("empty") << ""
                               << "(none)";
        QTest::newRow("letters") << "x"
                                 << "(none)";
    }
    void regime()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LookupRegime(text).value_or("(none)"), expected);
    }

    void yesNo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("S") << "S"
                           << "Sim";
        QTest::newRow("Sim") << "Sim"
                             << "Sim";
        // The match is exact as to case and leading blanks, so "s" and " S" both mean no; yet text
        // of blanks alone counts as empty and gives none.
        QTest::newRow("small s") << "s"
                                 << "Não";
        QTest::newRow("blank S") << " S"
                                 << "Não";
        QTest::newRow("N") << "N"
                           << "Não";
        QTest::newRow("empty") << ""
                               << "(none)";
        QTest::newRow("blank") << "  "
                               << "(none)";
    }
    void yesNo()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LookupSimNao(text).value_or("(none)"), expected);
    }

    void states_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("SP") << "SP" << true;
        // A single letter passes although it names no state, while the pairs "XX" and "XY" are
        // refused. Blanks around are dropped, but small letters are not raised to capitals.
        QTest::newRow("S") << "S" << true;
        QTest::newRow("X") << "X" << true;
        QTest::newRow("EX") << " EX " << true;
        QTest::newRow("XX") << "XX" << false;
        QTest::newRow("XY") << "XY" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("lower") << "sp" << false;
    }
    void states()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(StateAccepted(text), accepted);
    }

    void stateNames()
    {
        // Checked first, because a failed comparison leaves the function before the fixed indexes
        // below could run past the end.
        QCOMPARE(StateNames().size(), 28);
        QCOMPARE(StateNames().at(7), QString("ES - Espírito Santo"));
        QCOMPARE(StateNames().at(15), QString("PE - Pêrnambuco"));
        QCOMPARE(StateNames().last(), QString("EX - Exterior"));
        // Names and abbreviations are separate lists matched by position: name 7 starts with "ES",
        // so entry 7 must be "ES". An entry added to just one of them shifts the rest and fails
        // here.
        for (int i = 0; i < 28; ++i)
            QCOMPARE(StateNames().at(i).left(2), vgLstUF.entry(i));
    }
};

QTEST_GUILESS_MAIN(TestCodeLookups)
#include "tst_codelookups.moc"
