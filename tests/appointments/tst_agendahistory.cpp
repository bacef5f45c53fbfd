// The history the database keeps of the program's own writes: what each way of changing an
// appointment leaves, and who it names, through a switch of user and a connection opened
// again.

#include "appointments/ufrmZimbeta.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"
#include "widgets/BusyMark.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

// One history row as the tests compare it: operation, changed columns (sorted), user
// number, login, workstation, role.
struct Change {
    QString op;
    QStringList columns;
    QString userId;
    QString login;
    QString station;
    QString role;
    QJsonObject changes;
};

} // namespace

class TestAgendaHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_tipo) VALUES "
                            "(12, 'ACME', 'C----'), (13, 'CONTABIL', '-T---')");
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
        InstallBusyMark();
        role = *TestDatabase::query(raw.get(), "SELECT current_user")[0][0];
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->fixture.reset();
        data->fixture = std::make_unique<DataModuleFixture>(data->db);
        vgUserLogado.Setor = "1 - Diretoria";
        timing() = Timing().scaled(0.05);
        TestDatabase::query(raw.get(), "DELETE FROM zimbeta");
        TestDatabase::query(raw.get(), "DELETE FROM historico");
    }
    void cleanup()
    {
        StateProgramUser(QString(), QString());
        config.reset();
        timing() = Timing();
    }

    // Created in the editor, changed, moved, marked in the panel and cloned: each save
    // leaves one row naming what it changed and who, the user switched in between and the
    // connection opened again before the last writes.
    void everyWayOfChangingAnAppointment()
    {
        const QString station = QString::fromLatin1(PgConnection::workstationName());
        logIn("2", "ANA");
        auto w = openEditor();
        type(w->zim_codcli, "12");
        enter();
        type(w->zim_codhab, "2");
        enter();
        type(w->zim_descricao, "visita");
        type(w->zim_inicio, "14/12/2026 10:00");
        w->zim_fim->clear();
        type(w->zim_fim, "14/12/2026 11:00");
        type(w->zim_sit, "0");
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        const QString id = *TestDatabase::query(raw.get(), "SELECT max(zim_id) FROM zimbeta")[0][0];
        QList<Change> h = history(id);
        QCOMPARE(h.size(), 1);
        QCOMPARE(h[0].op, QString("I"));
        QVERIFY2(h[0].columns.contains("zim_descricao") && h[0].columns.contains("zim_hrini"),
                 qPrintable(h[0].columns.join(',')));
        QCOMPARE(h[0].changes["zim_hrini"].toObject()["para"].toString(),
                 QString("2026-12-14 10:00:00"));
        QVERIFY(h[0].changes["zim_hrini"].toObject()["de"].isNull());
        QCOMPARE((QStringList{h[0].userId, h[0].login, h[0].station, h[0].role}),
                 (QStringList{"2", "ANA", station, role}));

        // Read again and moved to Thursday: the start and the end only.
        load(w.get(), id);
        retype(w->zim_inicio, "17/12/2026 10:00");
        retype(w->zim_fim, "17/12/2026 11:00");
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        h = history(id);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[1].op, QString("U"));
        QCOMPARE(h[1].columns, (QStringList{"zim_hrfin", "zim_hrini"}));
        QCOMPARE(h[1].changes["zim_hrini"].toObject()["de"].toString(),
                 QString("2026-12-14 10:00:00"));
        QCOMPARE(h[1].changes["zim_hrini"].toObject()["para"].toString(),
                 QString("2026-12-17 10:00:00"));
        // Saved again with nothing changed: nothing to record.
        load(w.get(), id);
        w->zim_descricao->setFocus();
        key(Qt::Key_F10);
        QCOMPARE(history(id).size(), 2);
        w.reset();

        // Another person at the same workstation (F12), on a connection opened again (as
        // after the reconnect window or a statement past its deadline): marked done in
        // the panel.
        StateProgramUser(QString(), QString()); // what F12 does until the next login
        logIn("3", "BRUNO");
        MDServidor->SrvConnect1.close();
        TfrmZimbetaPanel panel;
        panel.edDtINI->setText("01/12/2026");
        panel.edDtFIM->setText("31/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        panel.Grid->setCurrentIndex(panel.Grid->model()->index(0, 0));
        panel.Marca("2");
        h = history(id);
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[2].columns, QStringList{"zim_st"});
        QCOMPARE(h[2].changes["zim_st"].toObject()["de"].toString(), QString("0"));
        QCOMPARE(h[2].changes["zim_st"].toObject()["para"].toString(), QString("2"));
        QCOMPARE((QStringList{h[2].userId, h[2].login}), (QStringList{"3", "BRUNO"}));

        // Cloned from the panel: the new appointment's own creation, by the same person.
        panel.Editar(true);
        TfrmZimbeta *clone = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<TfrmZimbeta *>(t))
                clone = e;
        QVERIFY(clone);
        clone->show();
        clone->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(clone));
        clone->zim_descricao->setFocus();
        QTest::keyClick(clone->zim_descricao, Qt::Key_F10);
        delete clone;
        const QString cloneId =
            *TestDatabase::query(raw.get(), "SELECT max(zim_id) FROM zimbeta")[0][0];
        QVERIFY(cloneId != id);
        h = history(cloneId);
        QCOMPARE(h.size(), 1);
        QCOMPARE(h[0].op, QString("I"));
        QCOMPARE(h[0].login, QString("BRUNO"));
        QCOMPARE(history(id).size(), 3); // the original untouched
    }

    // A write from outside the program (psql, a script) is recorded with its role and no
    // program user, never refused.
    void writeFromOutsideTheProgram()
    {
        TestDatabase::query(raw.get(), "SET application_name = 'psql'");
        TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_id, zim_st) VALUES (77, '0')");
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_st = '5' WHERE zim_id = 77");
        const QList<Change> h = history("77");
        QCOMPARE(h.size(), 2);
        for (const Change &c : h)
            QCOMPARE((QStringList{c.userId, c.login, c.station, c.role}),
                     (QStringList{"", "", "psql", role}));
        TestDatabase::query(raw.get(), "RESET application_name");
    }

private:
    void logIn(const QString &id, const QString &login)
    {
        vgUserLogado.ID = id;
        vgUserLogado.UserLogin = login;
        StateProgramUser(id, login); // as the login window does
    }
    QList<Change> history(const QString &id) const
    {
        QList<Change> out;
        const PgRows rows = TestDatabase::query(
            raw.get(),
            "SELECT his_operacao, his_alteracoes::text, coalesce(his_usuario_id::text, ''), "
            "his_usuario, his_estacao, his_papel FROM historico "
            "WHERE his_tabela = 'zimbeta' AND his_chave = $1::int ORDER BY his_id",
            {id});
        for (const auto &r : rows) {
            Change c{*r[0],
                     {},
                     *r[2],
                     *r[3],
                     *r[4],
                     *r[5],
                     QJsonDocument::fromJson(r[1]->toUtf8()).object()};
            c.columns = c.changes.keys();
            std::sort(c.columns.begin(), c.columns.end());
            out << c;
        }
        return out;
    }
    std::unique_ptr<TfrmZimbeta> openEditor()
    {
        vgZimbeta.IniciarCadastro = true;
        auto w = std::make_unique<TfrmZimbeta>();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("editor not active");
        return w;
    }
    void load(TfrmZimbeta *w, const QString &id)
    {
        MDServidor->QryAgendas.setSql("SELECT * FROM ZIMBETA WHERE ZIM_ID = $1", {id});
        MDServidor->QryAgendas.open();
        w->LerdadosZimbeta();
    }
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void retype(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void enter() { key(Qt::Key_Return); }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    QString role;
};

QTEST_MAIN(TestAgendaHistory)
#include "tst_agendahistory.moc"
