#include "appointments/ufrmZimbeta.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/RecordEditor.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmHistorico.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <ctime>

namespace {

const QString appointmentChange =
    QStringLiteral("14/12/2026 10:32:05  ANA  (ESTACAO-3)  Situação: 0 - Agendado → 1 - Em Visita");
const QString clientChange =
    QStringLiteral("14/12/2026 11:00:00  postgres  (psql)  Situação: 4 - Indeciso → 7 - Contrato "
                   "Fechado");

// What a history window showed once its changes came, and whether Esc closed it.
struct Seen {
    QString loading, title, timeline, status;
    bool closed = false;
};

} // namespace

// The history command of the appointment editor, the client register and the appointment
// panel: each opens the history of its record in a window of its own.
class TestHistorico : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The moments are shown in the workstation's time.
        qputenv("TZ", "America/Sao_Paulo");
        tzset();
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        SetToneSink(std::make_shared<RecordingToneSink>());
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_razaosocial, "
                            "cli_tipo, cli_tel1, cli_sit) VALUES "
                            "(12, 'ACME', 'ACME LTDA', 'C----', '27 3000-0000', '7')");
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA')");
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idcliente, zim_clinome, "
                            "zim_idhabilidade, zim_nomehabilidade, zim_descricao, zim_hrini, "
                            "zim_st) VALUES "
                            "(5, 12, 'ACME', 2, 'ANA', 'VISITA', '2026-12-14 10:00', '1'), "
                            "(6, 12, 'ACME', 2, 'ANA', 'OUTRA', '2026-12-15 10:00', '2')");
        // The rows those writes left are the test's own, not a person's: the history
        // starts from the rows below, as they would have been recorded.
        TestDatabase::query(raw.get(), "DELETE FROM historico");
        fillHistory();
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        vgUserLogado.Setor = "1 - Diretoria";
        StateProgramUser("1", "ADMIN");
        timing() = Timing().scaled(0.05);
        timing().flashRedMs = 400;
        timing().flashPlainMs = 400;
    }
    void cleanup()
    {
        config.reset();
        timing() = Timing();
    }

    // F7 and the title strip's command open the history of the record shown, newest
    // first; Esc closes it.
    void editorsShowTheirRecord_data()
    {
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("appointment, F7") << false << true;
        QTest::newRow("appointment, command") << false << false;
        QTest::newRow("client, F7") << true << true;
        QTest::newRow("client, command") << true << false;
    }
    void editorsShowTheirRecord()
    {
        QFETCH(bool, client);
        QFETCH(bool, byKey);
        std::unique_ptr<TRecordEditor> w;
        if (client) {
            vgCliente.IniciarCadastro = true;
            w = std::make_unique<TfrmClientes>();
        } else {
            vgZimbeta.IniciarCadastro = true;
            w = std::make_unique<TfrmZimbeta>();
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->acHistorico);
        QCOMPARE(w->acHistorico->text(), QString("Histórico F7"));
        // The record is brought in as a person would: its number in the strip, F5.
        w->Info_Reg->setText(TRecordEditor::StripRecord(client ? 12 : 5));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(Trim(w->cdsCadastro.text(client ? "cli_id" : "zim_id")),
                 QString(client ? "12" : "5"));

        const Seen seen = showHistory([&] {
            if (byKey)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
            else
                QTest::mouseClick(commandButton(w.get(), w->acHistorico), Qt::LeftButton);
        });
        QVERIFY(seen.closed);
        if (client) {
            QCOMPARE(seen.title, QString(" Cliente 12: ACME / ACME LTDA"));
            QCOMPARE(seen.timeline.split('\n').value(0), clientChange);
            QVERIFY(!seen.timeline.contains("Agendado"));
        } else {
            QCOMPARE(seen.title, QString(" Agendamento 5: ACME / VISITA"));
            const QStringList lines = seen.timeline.split('\n');
            QCOMPARE(lines.value(0), appointmentChange); // newest first
            QCOMPARE(lines.value(1), QString("14/12/2026 09:00:00  ANA  (ESTACAO-3)  Criado"));
            QVERIFY(!seen.timeline.contains("Concluído")); // appointment 6's
            QVERIFY(!seen.timeline.contains("Contrato"));  // the client's
        }
        QCOMPARE(seen.status, client ? QString("1 alteração, a mais recente primeiro.")
                                     : QString("2 alterações, as mais recentes primeiro."));
    }

    // A change saved through the editor is on top of the timeline the editor then shows,
    // as the triggers recorded it: the user, the workstation, the change in words.
    void savedChangeShowsAtOnce()
    {
        vgZimbeta.IniciarCadastro = true;
        TfrmZimbeta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Info_Reg->setText(TRecordEditor::StripRecord(6));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        w.zim_descricao->setFocus();
        w.zim_descricao->selectAll();
        QTest::keyClicks(w.zim_descricao, "revisao");
        QTest::keyClick(w.zim_descricao, Qt::Key_F10);
        QTRY_COMPARE(Trim(TestDatabase::query(raw.get(),
                                              "SELECT zim_descricao FROM zimbeta WHERE zim_id = 6")
                              .value(0)
                              .value(0)
                              .value_or(QString())),
                     QString("REVISAO"));
        // After the save the strip offers the record back: F5, then F7.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(Trim(w.cdsCadastro.text("zim_id")), QString("6"));
        const Seen seen =
            showHistory([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7); });
        QVERIFY(seen.closed);
        const QString station = QString::fromLatin1(PgConnection::workstationName());
        const QString line = seen.timeline.split('\n').value(0);
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d  $")
                     .match(line.left(21))
                     .hasMatch(),
                 qPrintable(line));
        // (The columns are as wide as the widest of the window: blanks simplified here.)
        QCOMPARE(line.mid(21).simplified(), "ADMIN (" + station + ") Descricao: OUTRA → REVISAO");
        QCOMPARE(seen.timeline.split('\n').value(1).mid(21).simplified(),
                 QString("BRUNO (ESTACAO-1) Situação: 0 - Agendado → 2 - Concluído"));
    }

    // A record not saved yet has no history: the editor says so and opens nothing.
    void newRecordHasNone()
    {
        vgZimbeta.IniciarCadastro = true;
        TfrmZimbeta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
        QTRY_COMPARE(w.Info_Mensagem->text(),
                     QString("Registro ainda não gravado: não há histórico."));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The panel's F7 and its options menu entry show the selected row's history.
    void panelShowsTheSelectedRow_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("F7") << true;
        QTest::newRow("options menu") << false;
    }
    void panelShowsTheSelectedRow()
    {
        QFETCH(bool, byKey);
        TfrmZimbetaPanel panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("15/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        // Latest start first: 6, then 5. Down into the grid, down to the second row.
        panel.edDtINI->setFocus();
        QTest::keyClick(panel.edDtINI, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), panel.Grid);
        panel.Grid->setCurrentIndex(panel.Grid->model()->index(0, 0));
        QTest::keyClick(panel.Grid, Qt::Key_Down);
        QCOMPARE(panel.Grid->currentIndex().row(), 1);

        const Seen seen = showHistory([&] {
            if (byKey) {
                QTest::keyClick(panel.Grid, Qt::Key_F7);
                return;
            }
            QTest::keyClick(panel.Grid, Qt::Key_F8);
            QTRY_VERIFY(panel.popGrade->isVisible());
            QVERIFY(panel.popGrade->actions().contains(panel.AcHistorico));
            QTest::mouseClick(panel.popGrade, Qt::LeftButton, {},
                              panel.popGrade->actionGeometry(panel.AcHistorico).center());
        });
        QVERIFY(seen.closed);
        QCOMPARE(seen.title, QString(" Agendamento 5: ACME / VISITA"));
        QCOMPARE(seen.timeline.split('\n').value(0), appointmentChange);
    }

    // While the changes come the window says so; a database without the history, or a
    // statement that fails, is said in the window.
    void loadingAndFailures_data()
    {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("mendIt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no history table")
            << "ALTER TABLE historico RENAME TO historico_guardado"
            << "ALTER TABLE historico_guardado RENAME TO historico"
            << "Este banco de dados ainda não guarda o histórico de alterações";
        QTest::newRow("statement fails")
            << "ALTER TABLE historico RENAME COLUMN his_papel TO his_papel_x"
            << "ALTER TABLE historico RENAME COLUMN his_papel_x TO his_papel"
            << "O histórico não pôde ser lido:\n";
    }
    void loadingAndFailures()
    {
        QFETCH(QString, breakIt);
        QFETCH(QString, mendIt);
        QFETCH(QString, shown);
        // Held by another session, the table keeps the window waiting for its answer.
        const std::unique_ptr<PGconn, PgConnCloser> holder(data->db.connect());
        TestDatabase::query(holder.get(), "BEGIN");
        TestDatabase::query(holder.get(), breakIt);
        bool committed = false;
        const Seen seen = showHistory(
            [&] { TfrmHistorico::Mostra(nullptr, HistoryTable::appointments, 5, "Agendamento 5"); },
            [&] {
                TestDatabase::query(holder.get(), "COMMIT");
                committed = true;
            });
        QVERIFY(committed);
        TestDatabase::query(raw.get(), mendIt);
        QCOMPARE(seen.loading, QString("…"));
        QVERIFY2(seen.timeline.startsWith(shown), qPrintable(seen.timeline));
    }

private:
    void fillHistory()
    {
        const QString insert = QStringLiteral(
            "INSERT INTO historico (his_tabela, his_chave, his_momento, his_operacao, "
            "his_alteracoes, his_usuario_id, his_usuario, his_estacao, his_papel) VALUES ");
        TestDatabase::query(raw.get(), insert +
                                           R"(('zimbeta', 5, '2026-12-14 12:00:00+00', 'I',
                    '{"zim_id": {"de": null, "para": "5"}, "zim_st": {"de": null, "para": "0"}}',
                    2, 'ANA', 'ESTACAO-3', 'zimbeta_app'),
                   ('zimbeta', 5, '2026-12-14 13:32:05+00', 'U',
                    '{"zim_st": {"de": "0", "para": "1"}}', 2, 'ANA', 'ESTACAO-3', 'zimbeta_app'),
                   ('zimbeta', 6, '2026-12-14 15:00:00+00', 'U',
                    '{"zim_st": {"de": "0", "para": "2"}}', 3, 'BRUNO', 'ESTACAO-1', 'zimbeta_app'),
                   ('clientes', 12, '2026-12-14 14:00:00+00', 'U',
                    '{"cli_sit": {"de": "4", "para": "7"}}', NULL, '', 'psql', 'postgres'))");
    }

    static QToolButton *commandButton(QWidget *window, QAction *action)
    {
        for (auto *b : window->findChildren<QToolButton *>())
            if (b->defaultAction() == action)
                return b;
        return nullptr;
    }

    // Opens a history window with `open`, notes what it shows while loading and once the
    // changes came (after `whileLoading`, if given), then presses Esc.
    static Seen showHistory(const std::function<void()> &open,
                            const std::function<void()> &whileLoading = {})
    {
        Seen seen;
        ModalDriver d{{Qt::Key_Escape}};
        d.closeIfLeftOpen = true;
        d.inspect = [&](QWidget *dialog) {
            auto *h = qobject_cast<TfrmHistorico *>(dialog);
            if (!h)
                return;
            seen.loading = h->Timeline->toPlainText();
            if (whileLoading)
                whileLoading();
            for (int i = 0; i < 3000 && h->loading(); ++i)
                QTest::qWait(10);
            seen.title = h->Info_Reg->text();
            seen.timeline = h->Timeline->toPlainText();
            seen.status = h->Info_Mensagem->text();
        };
        d.start();
        open();
        seen.closed = d.seen && !d.leftOpen;
        return seen;
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
};

QTEST_MAIN(TestHistorico)
#include "tst_historico.moc"
