/*
 * Checks the rules behind the login without a window. The decision tests give DecideLogin a
 * one-row table held in memory, so they need no server. lookupAndUserRecord() uses a test
 * database: it finds users with UserLookupStatement and loads the found row into the global
 * vgUserLogado through LerDadosUsuario.
 */
#include "data/uMDServidor.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "shell/LoginLogic.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QTest>

namespace {

// The form in which a password is stored; DecideLogin receives the typed text or a token and has
// to match it against this.
const QString storedPass = MD5("segredo");

// Builds a table with only the two columns given here and leaves it on one posted row for JOAO.
// The old fields are cleared first, so the same table can be filled again.
void userRow(MemTable &t, const QString &pass)
{
    t.clearFields();
    t.addField({"hab_login", FieldType::Text, 15});
    t.addField({"hab_pass", FieldType::Text, 32});
    t.createDataSet();
    t.append();
    t.setText("hab_login", "JOAO");
    t.setText("hab_pass", pass);
    t.post();
}

} // namespace

class TestLoginLogic : public QObject {
    Q_OBJECT
private slots:
    void decisions_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<int>("decision");
        // A token ties the stored hash to one machine: the MD5 of the hash followed by "WS-01".
        const QString token = MD5(storedPass + "WS-01");
        // The password is right, yet without a row the answer is UnknownUser.
        QTest::newRow("unknown") << false << "X"
                                 << "segredo" << false << "WS-01"
                                 << int(LoginDecision::UnknownUser);
        // A number with an empty password asks only for the login name to be filled in. With a
        // password, as in the next row, the same number goes straight to the password check.
        QTest::newRow("number fills login")
            << true << "10"
            << "" << false << "WS-01" << int(LoginDecision::FillLogin);
        QTest::newRow("number with password")
            << true << "10"
            << "segredo" << false << "WS-01" << int(LoginDecision::Accepted);
        QTest::newRow("password") << true << "JOAO"
                                  << "segredo" << false << "WS-01" << int(LoginDecision::Accepted);
        QTest::newRow("wrong password")
            << true << "JOAO"
            << "errado" << false << "WS-01" << int(LoginDecision::WrongPassword);
        QTest::newRow("token") << true << "JOAO" << token << true << "WS-01"
                               << int(LoginDecision::Accepted);
        // Blanks around the machine name are ignored, so " WS-01 " matches the token made for
        // "WS-01".
        QTest::newRow("token, machine with blanks")
            << true << "JOAO" << token << true << " WS-01 " << int(LoginDecision::Accepted);
        QTest::newRow("token elsewhere")
            << true << "JOAO" << token << true << "OTHER" << int(LoginDecision::WrongPassword);
        // With auto login off, the token counts as a typed password and its own hash is compared,
        // which does not match.
        QTest::newRow("token without auto login")
            << true << "JOAO" << token << false << "WS-01" << int(LoginDecision::WrongPassword);
        // 32 characters with auto login on are a token, even if they are the password.
        const QString longPassword(32, u'a');
        QTest::newRow("32 characters are a token") << true << "JOAO" << longPassword << true
                                                   << "WS-01" << int(LoginDecision::WrongPassword);
    }
    void decisions()
    {
        QFETCH(bool, found);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, autoLogin);
        QFETCH(QString, machine);
        QFETCH(int, decision);
        MemTable t;
        userRow(t, storedPass);
        // Removes the row but keeps the table usable, like a query that found nobody.
        if (!found)
            t.emptyDataSet();
        QCOMPARE(int(DecideLogin(t, user, password, autoLogin, machine)), decision);
    }

    void longPasswordAsTypedPassword()
    {
        const QString longPassword(32, u'a');
        MemTable t;
        // The stored hash belongs to 32 letters "a". Typed with auto login off they are hashed and
        // accepted; with it on, the same text is taken for a token and compared with the hash made
        // for "WS", so it fails.
        userRow(t, MD5(longPassword));
        QCOMPARE(DecideLogin(t, "JOAO", longPassword, false, "WS"), LoginDecision::Accepted);
        QCOMPARE(DecideLogin(t, "JOAO", longPassword, true, "WS"), LoginDecision::WrongPassword);
    }

    void lookupAndUserRecord()
    {
        TestDatabase db;
        QVERIFY2(db.available(), qPrintable(db.error()));
        // Must stay alive for the whole test, because the queries below go through MDServidor.
        DataModuleFixture fixture(db);
        std::unique_ptr<PGconn, PgConnCloser> raw(db.connect());
        // The second user covers the awkward values: a quote in the login, a sector outside the
        // known list, and NULL in the remaining columns.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO HABILIDADES (HAB_ID, HAB_NOME, HAB_SETOR, HAB_LOGIN, HAB_ST, "
            "HAB_RAMAL, HAB_PASS, HAB_EMAIL) VALUES "
            "(10, ' Joao da Silva ', '4', 'JOAO', '1', '12', $1, 'j@x'), "
            "(11, 'Zé', '8', 'O''NEIL', NULL, NULL, NULL, NULL)",
            {storedPass});
        SharedQuery &q = MDServidor->Qry;
        // Every lookup reuses the same query, so q holds the result of the latest call, and that
        // is the row LerDadosUsuario reads afterwards.
        auto lookup = [&](const QString &text) {
            const SqlStatement st = UserLookupStatement(text);
            q.setSql(st.sql, st.params);
            q.open();
            return q.recordCount();
        };
        // Blanks around the number do not matter, and $A in the next line is 10 in hexadecimal, so
        // both find JOAO. Names, by contrast, are matched with their case.
        QCOMPARE(lookup(" 10 "), 1);
        QCOMPARE(lookup("$A"), 1); // hexadecimal is a number too
        QCOMPARE(lookup("JOAO"), 1);
        QCOMPARE(lookup("joao"), 0);
        // The text travels as a parameter, so a quote is an ordinary character: O'NEIL is found,
        // and the SQL fragment in the next line is just a login nobody has.
        QCOMPARE(lookup("O'NEIL"), 1);
        QCOMPARE(lookup("' OR '1'='1"), 0);

        ResetSessionVars();
        // A marker for a field that does not come from the row; it must still be there after a
        // user has been loaded.
        vgUserLogado.UltAgenda = "kept";
        SharedQuery none(MDServidor->SrvConnect1);
        LerDadosUsuario(none); // closed: nothing changes
        QVERIFY(vgUserLogado.UserLogin.isEmpty());
        lookup("NOBODY");
        LerDadosUsuario(q); // no row: nothing changes
        QVERIFY(vgUserLogado.UserLogin.isEmpty());

        lookup("10");
        LerDadosUsuario(q);
        QCOMPARE(vgUserLogado.ID, QString("10"));
        // The name was stored with blanks at both ends and is trimmed on loading. The codes '4'
        // and '1' become texts with their descriptions.
        QCOMPARE(vgUserLogado.Nome, QString("Joao da Silva"));
        QCOMPARE(vgUserLogado.Setor, QString("4 - Suporte"));
        QCOMPARE(vgUserLogado.Status, QString("1 - Ativo"));
        QCOMPARE(vgUserLogado.Rm, QString("12"));
        QCOMPARE(vgUserLogado.UserLogin, QString("JOAO"));
        QCOMPARE(vgUserLogado.Pass, storedPass);
        QCOMPARE(vgUserLogado.Email, QString("j@x"));
        QCOMPARE(vgUserLogado.UltAgenda, QString("kept"));

        lookup("11");
        LerDadosUsuario(q);
        // Sector 8 has no entry and falls back to 6. The NULL status becomes empty, which also
        // shows that JOAO's "1 - Ativo" was overwritten and not left behind.
        QCOMPARE(vgUserLogado.Setor, QString("6 - Atendimento")); // outside the list
        QCOMPARE(vgUserLogado.Status, QString());
        ResetSessionVars();
    }
};

// No widget is used here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestLoginLogic)
#include "tst_loginlogic.moc"
